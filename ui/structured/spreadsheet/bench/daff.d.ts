// The few parts of daff (a benchmark peer, no types of its own) that the benchmark calls.
declare module 'daff' {
  class TableView {
    constructor(data: unknown[][]);
  }
  class CompareFlags {
    addPrimaryKey(column: string): void;
  }
  interface Alignment {
    readonly _alignment?: never;
  }
  function compareTables(left: TableView, right: TableView, flags?: CompareFlags): { align(): Alignment };
  class TableDiff {
    constructor(alignment: Alignment, flags: CompareFlags);
    hilite(output: TableView): boolean;
  }
  const daff: { TableView: typeof TableView; CompareFlags: typeof CompareFlags; compareTables: typeof compareTables; TableDiff: typeof TableDiff };
  export default daff;
}

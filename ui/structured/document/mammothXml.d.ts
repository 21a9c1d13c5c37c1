// The part of mammoth that reads a part's XML into its element tree; the library ships no types for it.
declare module 'mammoth/lib/xml/index.js' {
  interface MammothXml {
    Element: new (name: string, attributes: Record<string, string>, children: unknown[]) => unknown;
    readString(text: string, namespaceMap?: Readonly<Record<string, string>>): Promise<unknown>;
  }
  const xml: MammothXml;
  export default xml;
}

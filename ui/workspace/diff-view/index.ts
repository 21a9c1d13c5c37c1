export * from './displayRows';
export * from './viewport';
export * from './ruler';
export * from './rowSource';
export * from './keys';
export { DiffRows, foldLabel, DEFAULT_TAB_SIZE, NO_NEWLINE_MARKER, TRUNCATED_SUFFIX } from './DiffRows';
export type { DiffRowsHandle, DiffRowsProps } from './DiffRows';
export { OverviewRuler } from './OverviewRuler';
export type { OverviewRulerProps } from './OverviewRuler';
export {
  DiffView,
  DEFAULT_DIFF_VIEW_OPTIONS,
  FOLD_CONTEXT_CHOICES,
  NAVIGATION_CONTEXT_ROWS,
  positionLabel,
  summaryNotes,
} from './DiffView';
export type { DiffViewOptions, DiffViewProps } from './DiffView';

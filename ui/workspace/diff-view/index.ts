export * from './displayRows';
export * from './displayModel';
export * from './viewport';
export * from './ruler';
export * from './rowSource';
export * from './keys';
export * from './search';
export { DiffDisplayContext, DiffRows, foldLabel, DEFAULT_TAB_SIZE, NO_NEWLINE_MARKER, TRUNCATED_SUFFIX } from './DiffRows';
export type { DiffRowsHandle, DiffRowsProps, RowTitle } from './DiffRows';
export { OverviewRuler } from './OverviewRuler';
export type { OverviewRulerProps } from './OverviewRuler';
export {
  ChangeNavigator,
  DEFAULT_DIFF_VIEW_OPTIONS,
  DiffSummary,
  DisplayToggles,
  FOLD_CONTEXT_CHOICES,
  positionLabel,
  SearchField,
  SearchInput,
  searchCountLabel,
  summaryNotes,
  Tip,
} from './DiffHeader';
export type { DiffViewOptions, DisplayToggle, EndingInfo } from './DiffHeader';
export { DiffView, NAVIGATION_CONTEXT_ROWS } from './DiffView';
export type { DiffViewHandle, DiffViewPlace, DiffViewProps } from './DiffView';

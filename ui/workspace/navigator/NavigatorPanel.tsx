// The workspace's navigator: a side panel that draws what the active viewer published — its
// items as a tree, the summary, the note and the change buttons — and sends the viewer to an
// item on a click or Enter. Only the rows in view are in the document.
import {
  ChevronDown,
  ChevronRight,
  ChevronUp,
  CircleDashed,
  File,
  FileText,
  Folder,
  FolderOpen,
  Grid3x3,
  ListTree,
  PanelLeftClose,
  Sheet,
  SquareDashed,
  TriangleAlert,
  type LucideIcon,
} from 'lucide-react';
import { useCallback, useEffect, useId, useLayoutEffect, useMemo, useRef, useState, type Dispatch, type KeyboardEvent, type SetStateAction } from 'react';
import { offsetForRow, scrollTopFor, viewportGeometry, virtualTop } from '../diff-view';
import { TypeSample, type TypeSampleLine } from '../typeSample';
import type { ViewerNavigator, ViewerSummary } from '../viewers';
import {
  changeButtons,
  changeOrder,
  revealedIn,
  rowDescription,
  rowLabel,
  RowProjection,
  summaryCounts,
  toggled,
  type Expansion,
  type NavigatorRow,
} from './navigatorRows';
import { renderToStaticMarkup } from 'react-dom/server';
import './navigator.css';

/** Height of a row in pixels; the stylesheet gives rows the same height. */
export const NAVIGATOR_ROW_HEIGHT = 24;
const OVERSCAN = 10;
/** The viewport height assumed before the first layout (and where none is reported, as in jsdom). */
const FALLBACK_HEIGHT = 480;

export const NAVIGATOR_SHORTCUT = 'Alt+N';

const KIND_ICONS: Record<string, LucideIcon> = {
  file: File,
  sheet: Sheet,
  change: Grid3x3,
  page: FileText,
  region: SquareDashed,
};

const STATUS_GLYPHS: Record<NavigatorRow['item']['status'], string> = { added: '+', removed: '−', modified: '≠', same: '=' };

const iconImages = new Map<LucideIcon, string>();

/** An icon as a CSS image, made on first use. */
function iconImage(icon: LucideIcon): string {
  let image = iconImages.get(icon);
  if (image === undefined) {
    const Icon = icon;
    image = `url("data:image/svg+xml,${encodeURIComponent(renderToStaticMarkup(<Icon size={14} color="#000" />))}")`;
    iconImages.set(icon, image);
  }
  return image;
}

/** Every icon a row or the change buttons draw, made once the panel first shows rather than with its first rows. */
const MASK_ICONS: readonly LucideIcon[] = [...Object.values(KIND_ICONS), File, Folder, FolderOpen, TriangleAlert, CircleDashed, ChevronDown, ChevronRight, ChevronUp];

/**
 * An icon of the rows as an image the stylesheet paints in the text's colour. A tree draws dozens
 * of rows at once, and an SVG element in each costs more to lay out and paint (in WebKit above
 * all) than the rest of the row; one image per icon is drawn as often as needed for little.
 */
function MaskIcon({ icon, className }: { icon: LucideIcon; className: string }) {
  const image = iconImage(icon);
  return <span className={`${className} nav-mask-icon`} aria-hidden="true" style={{ WebkitMaskImage: image, maskImage: image }} />;
}

function RowIcon({ row }: { row: NavigatorRow }) {
  const { item } = row;
  if (item.availability === 'failed') return <MaskIcon icon={TriangleAlert} className="nav-kind-icon" />;
  if (item.availability === 'unchecked' && !item.navigable) return <MaskIcon icon={CircleDashed} className="nav-kind-icon" />;
  const Icon = item.kind === 'folder' ? (row.expanded ? FolderOpen : Folder) : (KIND_ICONS[item.kind] ?? File);
  return <MaskIcon icon={Icon} className="nav-kind-icon" />;
}

/**
 * A viewer publishes a new record for every move of its selection (and may rebuild its items
 * for it); the items change only with the revision, so the same revision keeps the first list.
 */
function useItemsOfRevision(navigator: ViewerNavigator | null): ViewerNavigator['items'] {
  const kept = useRef<{ revision: string | null; items: ViewerNavigator['items'] }>({ revision: null, items: [] });
  const revision = navigator?.revision ?? null;
  const given = navigator?.items ?? [];
  if (kept.current.revision !== revision || kept.current.items.length !== given.length) {
    kept.current = { revision, items: given };
  }
  return kept.current.items;
}

interface TreeProps {
  navigator: ViewerNavigator;
  items: ViewerNavigator['items'];
  /** Set when the tree should take the focus (the shortcut or button that opened the panel). */
  focusWanted: boolean;
  onFocusTaken(): void;
  onStep(direction: 'next' | 'previous'): void;
  place: TreePlace;
}

/**
 * Where the user left the tree: kept by the panel, which outlives the tree when the viewer
 * withdraws its navigator for a while (its tab in the back, a file pair of the folder open).
 */
interface TreePlace {
  expansion: Expansion;
  setExpansion: Dispatch<SetStateAction<Expansion>>;
  scrollTop: number;
  setScrollTop(top: number): void;
  cursorId: string | null;
  setCursorId(id: string | null): void;
  /** The active item last brought into view. */
  shownActive: { current: string | null };
}

/** The place starts anew when the tab's viewer changes kind (another unit), not when it republishes. */
function useTreePlace(unit: string | null): TreePlace {
  const [expansion, setExpansion] = useState<Expansion>(() => new Map());
  const [scrollTop, setScrollTop] = useState(0);
  const [cursorId, setCursorId] = useState<string | null>(null);
  const shownActive = useRef<string | null>(null);
  const placeUnit = useRef(unit);
  useEffect(() => {
    if (unit === null || unit === placeUnit.current) return;
    if (placeUnit.current !== null) {
      setExpansion(new Map());
      setScrollTop(0);
      setCursorId(null);
      shownActive.current = null;
    }
    placeUnit.current = unit;
  }, [unit]);
  return { expansion, setExpansion, scrollTop, setScrollTop, cursorId, setCursorId, shownActive };
}

function NavigatorTree({ navigator, items, focusWanted, onFocusTaken, onStep, place }: TreeProps) {
  const baseId = useId();
  const scroller = useRef<HTMLDivElement>(null);
  const { expansion, setExpansion, scrollTop, setScrollTop, cursorId, setCursorId, shownActive } = place;
  const scrollTopRef = useRef(scrollTop);
  scrollTopRef.current = scrollTop;
  // Unknown until the observer first reports: the rows then come in a task after the frame
  // that draws the panel, rather than adding their layout and paint to that frame.
  const [measured, setHeight] = useState<number | null>(typeof ResizeObserver === 'undefined' ? FALLBACK_HEIGHT : null);
  const height = measured ?? FALLBACK_HEIGHT;

  // Rows are made only for the window in view; the projection counts the rest.
  const rows = useMemo(() => new RowProjection(items, expansion), [items, expansion]);
  const indexOf = (id: string | null) => rows.indexOf(id);

  const activeId = navigator.activeId;
  // The active item's folders open whenever the viewer moves to an item inside them.
  useEffect(() => {
    if (activeId === null) return;
    setExpansion((e) => revealedIn(items, e, activeId));
    setCursorId(activeId);
  }, [items, activeId, setExpansion, setCursorId]);

  useLayoutEffect(() => {
    const el = scroller.current;
    if (!el) return undefined;
    const measure = () => {
      setHeight(el.clientHeight || FALLBACK_HEIGHT);
      // A new tree, or one whose tab was hidden, starts at the top: it goes back where the user left it.
      if (el.clientHeight > 0 && el.scrollTop !== scrollTopRef.current) el.scrollTop = scrollTopRef.current;
    };
    // Measured when the observer first reports, after the browser's own layout: reading the
    // height here would force a layout of the whole page in the task that draws the tree.
    if (typeof ResizeObserver === 'undefined') {
      measure();
      return undefined;
    }
    const observer = new ResizeObserver(measure);
    observer.observe(el);
    return () => observer.disconnect();
  }, []);

  const scrollToRow = useCallback(
    (index: number) => {
      const el = scroller.current;
      if (!el || index < 0) return;
      const current = virtualTop(scrollTop, height, rows.count, NAVIGATOR_ROW_HEIGHT);
      const offset = offsetForRow(index, 'nearest', current, height, NAVIGATOR_ROW_HEIGHT);
      if (offset === current) return;
      const top = scrollTopFor(offset, height, rows.count, NAVIGATOR_ROW_HEIGHT);
      el.scrollTop = top;
      // The scroll event that follows corrects this where the browser clamps the position.
      setScrollTop(top);
    },
    [height, rows.count, scrollTop, setScrollTop],
  );

  // The active item is brought into view when it changes, not on every redraw (the user may scroll away).
  const activeIndex = useMemo(() => indexOf(activeId), [rows, activeId]);
  useLayoutEffect(() => {
    if (activeIndex < 0 || shownActive.current === activeId) return;
    shownActive.current = activeId;
    scrollToRow(activeIndex);
  }, [activeId, activeIndex, scrollToRow, shownActive]);

  useEffect(() => {
    if (!focusWanted) return;
    scroller.current?.focus();
    onFocusTaken();
  }, [focusWanted, onFocusTaken]);

  const cursorIndex = useMemo(() => (cursorId === activeId ? activeIndex : indexOf(cursorId)), [rows, cursorId, activeId, activeIndex]);
  const moveCursor = (index: number) => {
    const to = Math.min(rows.count - 1, Math.max(0, index));
    const row = rows.rowAt(to);
    if (!row) return;
    setCursorId(row.item.id);
    scrollToRow(to);
  };
  const toggle = (row: NavigatorRow) => setExpansion((e) => toggled(e, row.item));
  const choose = (row: NavigatorRow) => {
    setCursorId(row.item.id);
    if (row.item.navigable) navigator.goTo(row.item.id);
    else if (row.expanded !== null) toggle(row);
  };

  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    if (event.altKey || event.ctrlKey || event.metaKey) return;
    const at = cursorIndex >= 0 ? cursorIndex : Math.max(0, activeIndex);
    const row = rows.rowAt(at);
    const page = Math.max(1, Math.floor(height / NAVIGATOR_ROW_HEIGHT) - 1);
    let handled = true;
    switch (event.key) {
      case 'ArrowDown':
        moveCursor(cursorIndex < 0 ? at : at + 1);
        break;
      case 'ArrowUp':
        moveCursor(cursorIndex < 0 ? at : at - 1);
        break;
      case 'PageDown':
        moveCursor(at + page);
        break;
      case 'PageUp':
        moveCursor(at - page);
        break;
      case 'Home':
        moveCursor(0);
        break;
      case 'End':
        moveCursor(rows.count - 1);
        break;
      case 'ArrowRight':
        if (row?.expanded === false) toggle(row);
        else if (row?.expanded === true) moveCursor(at + 1);
        break;
      case 'ArrowLeft':
        if (row?.expanded === true) toggle(row);
        else if (row && row.parent >= 0) moveCursor(row.parent);
        break;
      case 'Enter':
      case ' ':
        if (row) choose(row);
        break;
      case 'F7':
        onStep(event.shiftKey ? 'previous' : 'next');
        break;
      default:
        handled = false;
    }
    if (handled) {
      event.preventDefault();
      // The viewer's own F7 and arrow keys listen on the window; the tree has answered them.
      event.stopPropagation();
    }
  };

  const geometry = viewportGeometry(scrollTop, height, rows.count, NAVIGATOR_ROW_HEIGHT, OVERSCAN);
  const rowDomId = (index: number) => `${baseId}-row-${index}`;
  const drawn: NavigatorRow[] = [];
  if (measured !== null) for (let index = geometry.renderStart; index < geometry.renderEnd; index++) drawn.push(rows.rowAt(index)!);
  return (
    <div
      ref={scroller}
      className="nav-tree"
      role="tree"
      aria-label={`${navigator.unit}の一覧`}
      tabIndex={0}
      aria-activedescendant={cursorIndex >= geometry.renderStart && cursorIndex < geometry.renderEnd ? rowDomId(cursorIndex) : undefined}
      onKeyDown={onKeyDown}
      onScroll={(event) => setScrollTop(event.currentTarget.scrollTop)}
    >
      <div className="nav-spacer" style={{ height: geometry.scrollHeight }}>
        {drawn.map((row, offset) => {
          const index = geometry.renderStart + offset;
          const { item } = row;
          return (
            <div
              key={item.id}
              id={rowDomId(index)}
              role="treeitem"
              className="nav-row"
              aria-level={row.depth + 1}
              aria-posinset={row.position}
              aria-setsize={row.siblings}
              aria-expanded={row.expanded ?? undefined}
              aria-selected={item.id === activeId}
              aria-disabled={item.navigable ? undefined : true}
              aria-label={rowDescription(row)}
              title={rowDescription(row)}
              data-id={item.id}
              data-kind={item.kind}
              data-status={item.status}
              data-availability={item.availability}
              data-active={item.id === activeId ? 'true' : undefined}
              data-cursor={index === cursorIndex ? 'true' : undefined}
              style={{ top: index * NAVIGATOR_ROW_HEIGHT + geometry.shift, paddingLeft: 4 + row.depth * 14 }}
              onClick={() => choose(row)}
            >
              <span
                className="nav-twisty"
                aria-hidden="true"
                onClick={(event) => {
                  if (row.expanded === null) return;
                  event.stopPropagation();
                  setCursorId(item.id);
                  toggle(row);
                }}
              >
                {row.expanded === null ? null : <MaskIcon icon={row.expanded ? ChevronDown : ChevronRight} className="nav-chevron" />}
              </span>
              <RowIcon row={row} />
              <span className="nav-status" aria-hidden="true">
                {item.kind === 'folder' ? '' : STATUS_GLYPHS[item.status]}
              </span>
              <span className="nav-label">{rowLabel(row)}</span>
              {item.detail ? <span className="nav-detail">{item.detail}</span> : null}
            </div>
          );
        })}
      </div>
    </div>
  );
}

interface SentGoTo {
  id: string;
  /** The active item the viewer had published when the panel sent it to `id`. */
  from: string | null;
}

/**
 * The navigator as the panel uses it. A viewer may publish its new active item a task after a
 * go-to (the folder screen does); a step asked for meanwhile starts from where the panel sent it.
 */
function steer(navigator: ViewerNavigator, sent: { current: SentGoTo | null }): ViewerNavigator {
  // Once the viewer has published another active item, it has answered and its word counts again.
  if (sent.current !== null && sent.current.from !== navigator.activeId) sent.current = null;
  return {
    ...navigator,
    get activeId() {
      const last = sent.current;
      return last !== null && last.from === navigator.activeId ? last.id : navigator.activeId;
    },
    goTo: (id) => {
      sent.current = { id, from: navigator.activeId };
      navigator.goTo(id);
    },
  };
}

/**
 * How long a withdrawn navigator stays drawn while its tab is in front. A viewer withdraws it
 * while its tab is in the back and publishes it again a task after coming to the front (the
 * folder screen does); within this time the panel does not blink away and back.
 */
export const WITHDRAWN_GRACE_MS = 150;

/** The value, or the last one given while the tab is in the back and for a short while after it is withdrawn. */
export function useHeldWhileWithdrawn<T>(value: T | null, active: boolean): T | null {
  const held = useRef(value);
  const [, redraw] = useState(0);
  if (value !== null) held.current = value;
  useEffect(() => {
    if (value !== null || !active || held.current === null) return undefined;
    const timer = setTimeout(() => {
      held.current = null;
      redraw((n) => n + 1);
    }, WITHDRAWN_GRACE_MS);
    return () => clearTimeout(timer);
  }, [value, active]);
  return value ?? held.current;
}

/** The faces the tree's rows use: plain, active, status glyph, detail, an unchecked item. */
const TREE_TYPE: readonly TypeSampleLine[] = [
  { text: 'a 変更' },
  { className: 'nav-sample-active', text: 'a 変更' },
  { className: 'nav-sample-status', text: '≠ a' },
  { className: 'nav-sample-detail', text: 'a 左 · 解析失敗' },
  { className: 'nav-sample-italic', text: 'a 変更' },
];

export interface NavigatorPanelProps {
  navigator: ViewerNavigator | null;
  summary: ViewerSummary | null;
  open: boolean;
  onOpenChange(open: boolean): void;
  /** False while the tab is hidden: its shortcut belongs to the tab in front. */
  active: boolean;
}

/** Nothing when the viewer publishes no navigator; a narrow rail with the open button while closed. */
export function NavigatorPanel({ navigator: published, summary, open, onOpenChange, active }: NavigatorPanelProps) {
  const navigator = useHeldWhileWithdrawn(published, active);
  const [focusWanted, setFocusWanted] = useState(false);
  const items = useItemsOfRevision(navigator);
  const order = useMemo(() => changeOrder(items), [items]);
  const available = navigator !== null;
  const onFocusTaken = useCallback(() => setFocusWanted(false), []);
  const sent = useRef<SentGoTo | null>(null);
  const place = useTreePlace(navigator?.unit ?? null);

  useEffect(() => {
    if (available) for (const icon of MASK_ICONS) iconImage(icon);
  }, [available]);

  useEffect(() => {
    if (!active || !available) return undefined;
    const onKeyDown = (event: globalThis.KeyboardEvent) => {
      if (!event.altKey || event.ctrlKey || event.metaKey || event.shiftKey || event.code !== 'KeyN') return;
      event.preventDefault();
      if (open) onOpenChange(false);
      else {
        onOpenChange(true);
        setFocusWanted(true);
      }
    };
    window.addEventListener('keydown', onKeyDown);
    return () => window.removeEventListener('keydown', onKeyDown);
  }, [active, available, open, onOpenChange]);

  if (!navigator) return null;
  const steered = steer(navigator, sent);
  const changes = changeButtons(steered, order);
  if (!open) {
    return (
      <aside className="nav-rail" aria-label="ナビゲーター">
        <button
          type="button"
          className="nav-icon-button"
          aria-expanded={false}
          aria-label="ナビゲーターを表示"
          title={`ナビゲーターを表示 (${NAVIGATOR_SHORTCUT})`}
          onClick={() => {
            onOpenChange(true);
            setFocusWanted(true);
          }}
        >
          <ListTree size={16} aria-hidden="true" />
        </button>
      </aside>
    );
  }
  const counts = summary ? summaryCounts(summary) : null;
  return (
    <aside className="nav-panel" aria-label="ナビゲーター">
      <header className="nav-header">
        <h2 className="nav-title">
          ナビゲーター<span className="nav-unit">{navigator.unit}</span>
        </h2>
        <button
          type="button"
          className="nav-icon-button"
          aria-expanded={true}
          aria-label="ナビゲーターを隠す"
          title={`ナビゲーターを隠す (${NAVIGATOR_SHORTCUT})`}
          onClick={() => onOpenChange(false)}
        >
          <PanelLeftClose size={16} aria-hidden="true" />
        </button>
      </header>
      {summary ? (
        <p className="nav-summary" data-testid="navigator-summary" title={counts ?? undefined}>
          {summary.text ?? counts}
        </p>
      ) : null}
      {navigator.pending ? null : (
        <div className="nav-changes" role="group" aria-label="変更の移動">
          <button
            type="button"
            className="nav-icon-button"
            aria-label={`前の変更（${changes.unit}）`}
            title={`前の変更（${changes.unit}） Shift+F7`}
            disabled={!changes.canPrevious}
            onClick={() => changes.go('previous')}
          >
            <MaskIcon icon={ChevronUp} className="nav-button-icon" />
          </button>
          <span className="nav-change-position" data-testid="navigator-change-position">
            {changes.count === 0 ? `変更された${changes.unit}はありません` : `${changes.position}（${changes.unit}）`}
          </span>
          <button
            type="button"
            className="nav-icon-button"
            aria-label={`次の変更（${changes.unit}）`}
            title={`次の変更（${changes.unit}） F7`}
            disabled={!changes.canNext}
            onClick={() => changes.go('next')}
          >
            <MaskIcon icon={ChevronDown} className="nav-button-icon" />
          </button>
        </div>
      )}
      {navigator.pending ? (
        <>
          <p className="nav-pending" role="status">
            {navigator.note}
          </p>
          {/* The rows' type is made ready while the viewer works, so that their first draw is quick. */}
          <TypeSample className="nav-type-sample" lines={TREE_TYPE} />
        </>
      ) : navigator.note ? (
        <p className="nav-note" role="note">
          {navigator.note}
        </p>
      ) : null}
      {navigator.pending ? null : items.length === 0 ? (
        <p className="nav-empty">表示する項目はありません。</p>
      ) : (
        <NavigatorTree navigator={steered} items={items} focusWanted={focusWanted} onFocusTaken={onFocusTaken} onStep={(direction) => changes.go(direction)} place={place} />
      )}
    </aside>
  );
}

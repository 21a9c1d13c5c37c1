// A narrow bar beside the rows showing where the changes are and which part is in view.
import { useLayoutEffect, useMemo, useRef, useState, type PointerEvent as ReactPointerEvent } from 'react';
import type { RulerMark } from './displayRows';
import { rowAtRulerPoint, rulerSegmentsFromBuckets, rulerSegmentsFromMarks, rulerSpan } from './ruler';
import { ROW_HEIGHT } from './viewport';
import './diffView.css';

export interface OverviewRulerProps {
  rowCount: number;
  /** Change marks over display rows (the in-page comparison)… */
  marks?: readonly RulerMark[];
  /** …or change counts per equal share of the rows (the large-text engine's summary). */
  buckets?: readonly number[];
  visibleStart: number;
  visibleEnd: number;
  /** The row the user pointed at; the caller scrolls there. */
  onJump: (row: number) => void;
  /** Rows' height in pixels; a list shorter than the ruler is then marked where its rows are drawn. */
  rowHeight?: number;
}

export const OVERVIEW_RULER_TIP = '変更の位置（クリックで移動）';

export function OverviewRuler({ rowCount, marks, buckets, visibleStart, visibleEnd, onJump, rowHeight = ROW_HEIGHT }: OverviewRulerProps) {
  const ref = useRef<HTMLDivElement>(null);
  const [height, setHeight] = useState(0);
  const dragging = useRef(false);
  const tipRef = useRef<HTMLSpanElement>(null);

  useLayoutEffect(() => {
    const el = ref.current;
    if (!el) return;
    setHeight(el.clientHeight);
    if (typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(() => setHeight(el.clientHeight));
    observer.observe(el);
    return () => observer.disconnect();
  }, []);

  const span = rulerSpan(height, rowCount, rowHeight);
  const segments = useMemo(
    () => (buckets ? rulerSegmentsFromBuckets(buckets, span) : rulerSegmentsFromMarks(marks ?? [], rowCount, span)),
    [buckets, marks, rowCount, span],
  );

  const jumpTo = (event: ReactPointerEvent<HTMLDivElement>) => {
    const rect = event.currentTarget.getBoundingClientRect();
    onJump(rowAtRulerPoint(event.clientY - rect.top, rulerSpan(rect.height, rowCount, rowHeight), rowCount));
  };

  // Nothing to indicate when every row is in view.
  const showView = rowCount > 0 && visibleEnd - visibleStart < rowCount;
  const viewTop = rowCount > 0 ? (visibleStart / rowCount) * span : 0;
  const viewHeight = rowCount > 0 ? (Math.max(0, visibleEnd - visibleStart) / rowCount) * span : 0;

  return (
    <div
      ref={ref}
      className="dv-ruler"
      aria-hidden="true"
      onPointerDown={(event) => {
        if (event.button !== 0) return;
        dragging.current = true;
        event.currentTarget.setPointerCapture?.(event.pointerId);
        jumpTo(event);
      }}
      onPointerMove={(event) => {
        const tip = tipRef.current;
        if (tip) tip.style.top = `${event.clientY - event.currentTarget.getBoundingClientRect().top}px`;
        if (dragging.current) jumpTo(event);
      }}
      onPointerUp={() => {
        dragging.current = false;
      }}
      onPointerCancel={() => {
        dragging.current = false;
      }}
    >
      {segments.map((s) => (
        <div key={s.top} className="dv-ruler-mark" data-kind={s.kind} style={{ top: s.top, height: s.height }} />
      ))}
      {showView ? <div className="dv-ruler-viewport" style={{ top: viewTop, height: viewHeight }} /> : null}
      {/* Drawn by the page, not the title attribute: the system's tooltip outlived the tab it was shown
          for, while this one is hidden with the ruler and shown only while the pointer is over it. */}
      <span ref={tipRef} className="dv-ruler-tip">
        {OVERVIEW_RULER_TIP}
      </span>
    </div>
  );
}

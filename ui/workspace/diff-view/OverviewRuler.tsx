// A narrow bar beside the rows showing where the changes are and which part is in view.
import { useLayoutEffect, useMemo, useRef, useState, type PointerEvent as ReactPointerEvent } from 'react';
import type { RulerMark } from './displayRows';
import { rowAtRulerPoint, rulerSegmentsFromBuckets, rulerSegmentsFromMarks } from './ruler';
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
}

export function OverviewRuler({ rowCount, marks, buckets, visibleStart, visibleEnd, onJump }: OverviewRulerProps) {
  const ref = useRef<HTMLDivElement>(null);
  const [height, setHeight] = useState(0);
  const dragging = useRef(false);

  useLayoutEffect(() => {
    const el = ref.current;
    if (!el) return;
    setHeight(el.clientHeight);
    if (typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(() => setHeight(el.clientHeight));
    observer.observe(el);
    return () => observer.disconnect();
  }, []);

  const segments = useMemo(
    () => (buckets ? rulerSegmentsFromBuckets(buckets, height) : rulerSegmentsFromMarks(marks ?? [], rowCount, height)),
    [buckets, marks, rowCount, height],
  );

  const jumpTo = (event: ReactPointerEvent<HTMLDivElement>) => {
    const rect = event.currentTarget.getBoundingClientRect();
    onJump(rowAtRulerPoint(event.clientY - rect.top, rect.height, rowCount));
  };

  const viewTop = rowCount > 0 ? (visibleStart / rowCount) * 100 : 0;
  const viewHeight = rowCount > 0 ? (Math.max(0, visibleEnd - visibleStart) / rowCount) * 100 : 100;

  return (
    <div
      ref={ref}
      className="dv-ruler"
      aria-hidden="true"
      title="変更の位置（クリックで移動）"
      onPointerDown={(event) => {
        if (event.button !== 0) return;
        dragging.current = true;
        event.currentTarget.setPointerCapture?.(event.pointerId);
        jumpTo(event);
      }}
      onPointerMove={(event) => {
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
      <div className="dv-ruler-viewport" style={{ top: `${viewTop}%`, height: `${viewHeight}%` }} />
    </div>
  );
}

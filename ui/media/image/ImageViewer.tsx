// Two images compared: side by side, slider, cross-fade, difference, highlight and blink, with
// zoom and pan shared by every view, the pixel under the cursor, and the changed regions.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { startComparisonWorker, type ComparisonWorkerJob, type WorkerProgress } from '../../diff_engine';
import type { ViewerProps } from '../../workspace/viewers';
import { changedPixelsText, DEFAULT_DIFF_OPTIONS, type ImageDiffOptions } from './imageDiff';
import { IMAGE_COMPARE_WORKER_KIND, type ImageComparePayload, type ImageCompareResult, type ImageSideInput } from './imageCompareJob';
import { UNREADABLE_IMAGE_MESSAGE } from './imageHeader';
import './image.css';

type Mode = 'side' | 'slider' | 'fade' | 'difference' | 'highlight' | 'blink';
const MODES: { mode: Mode; label: string }[] = [
  { mode: 'side', label: '左右に並べる' },
  { mode: 'slider', label: 'スライダー' },
  { mode: 'fade', label: 'クロスフェード' },
  { mode: 'difference', label: '差分' },
  { mode: 'highlight', label: 'ハイライト' },
  { mode: 'blink', label: '点滅' },
];
export const BLINK_MS = 500;
const ZOOM_STEP = 1.25;
const MIN_ZOOM = 0.02;
const MAX_ZOOM = 32;

function createImageCompareWorker(): Worker {
  return new Worker(new URL('./imageCompareWorker.ts', import.meta.url), { type: 'module' });
}

/** An SVG is drawn on the page from an image element, where scripts never run and nothing is fetched. */
async function svgPixels(dataUrl: string): Promise<ImageSideInput> {
  const image = new Image();
  image.src = dataUrl;
  await image.decode();
  const width = Math.max(1, Math.min(8000, image.naturalWidth || 300));
  const height = Math.max(1, Math.min(8000, image.naturalHeight || 150));
  const canvas = document.createElement('canvas');
  canvas.width = width;
  canvas.height = height;
  const context = canvas.getContext('2d');
  if (!context) throw new Error(UNREADABLE_IMAGE_MESSAGE);
  context.drawImage(image, 0, 0, width, height);
  return { rgba: context.getImageData(0, 0, width, height).data.buffer as ArrayBuffer, width, height };
}

/** An image as the file input holds it (a data URL) or as the page drew it (a Blob). */
export type ImageSource = string | Blob;

async function sideInput(source: ImageSource): Promise<ImageSideInput> {
  if (typeof source !== 'string') return { bytes: await source.arrayBuffer() };
  if (/^data:image\/svg\+xml/i.test(source)) return svgPixels(source);
  return { dataUrl: source };
}

type State =
  | { status: 'running'; progress: WorkerProgress | null }
  | { status: 'done'; result: ImageCompareResult }
  | { status: 'failed'; message: string };

function useImageComparison(left: ImageSource, right: ImageSource, options: ImageDiffOptions): State {
  const [state, setState] = useState<State>({ status: 'running', progress: null });
  useEffect(() => {
    let job: ComparisonWorkerJob<ImageCompareResult> | null = null;
    let live = true;
    setState({ status: 'running', progress: null });
    Promise.all([sideInput(left), sideInput(right)])
      .then(([l, r]) => {
        if (!live) return;
        const transfer = [l, r].flatMap((s) => ('rgba' in s ? [s.rgba] : []));
        job = startComparisonWorker<ImageComparePayload, ImageCompareResult>({
          workerKind: IMAGE_COMPARE_WORKER_KIND,
          createWorker: createImageCompareWorker,
          payload: { left: l, right: r, options },
          transfer,
          onProgress: (progress) => live && setState({ status: 'running', progress }),
        });
        return job.promise.then((result) => live && setState({ status: 'done', result }));
      })
      .catch((error: unknown) => {
        if (!live) return;
        const message = (error as { error?: { message?: string } })?.error?.message ?? (error instanceof Error ? error.message : String(error));
        setState({ status: 'failed', message: message || UNREADABLE_IMAGE_MESSAGE });
      });
    return () => {
      live = false;
      job?.cancel('superseded');
    };
  }, [left, right, options]);
  useEffect(
    () => () => {
      if (state.status === 'done') for (const b of [state.result.left, state.result.right, state.result.difference, state.result.highlight]) b.close();
    },
    [state],
  );
  return state;
}

function draw(canvas: HTMLCanvasElement | null, bitmap: ImageBitmap | null, overlay?: ImageBitmap | null) {
  if (!canvas) return;
  const context = canvas.getContext('2d');
  if (!context) return;
  context.clearRect(0, 0, canvas.width, canvas.height);
  if (bitmap) context.drawImage(bitmap, 0, 0);
  if (overlay) context.drawImage(overlay, 0, 0);
}

function pixelAt(bitmap: ImageBitmap, x: number, y: number): string {
  if (x < 0 || y < 0 || x >= bitmap.width || y >= bitmap.height) return '—';
  const canvas = new OffscreenCanvas(1, 1);
  const context = canvas.getContext('2d');
  if (!context) return '—';
  context.drawImage(bitmap, x, y, 1, 1, 0, 0, 1, 1);
  const [r, g, b, a] = context.getImageData(0, 0, 1, 1).data;
  return `rgba(${r}, ${g}, ${b}, ${a})`;
}

interface View {
  zoom: number;
  x: number;
  y: number;
}

function Stage({ result, mode, view, setView, split, fade, blinkRight, onPointer }: {
  result: ImageCompareResult;
  mode: Mode;
  view: View;
  setView: (v: View | ((v: View) => View)) => void;
  split: number;
  fade: number;
  blinkRight: boolean;
  onPointer: (p: { x: number; y: number } | null) => void;
}) {
  const base = useRef<HTMLCanvasElement>(null);
  const top = useRef<HTMLCanvasElement>(null);
  const second = useRef<HTMLCanvasElement>(null);
  const drag = useRef<{ x: number; y: number } | null>(null);
  const { width, height } = result;
  useEffect(() => {
    if (mode === 'side') {
      draw(base.current, result.left);
      draw(second.current, result.right);
    } else if (mode === 'difference') draw(base.current, result.difference);
    else if (mode === 'highlight') draw(base.current, result.left, result.highlight);
    else if (mode === 'blink') draw(base.current, blinkRight ? result.right : result.left);
    else {
      draw(base.current, result.left);
      draw(top.current, result.right);
    }
  }, [result, mode, blinkRight]);
  const transform = `translate(${view.x}px, ${view.y}px) scale(${view.zoom})`;
  const onWheel = (event: React.WheelEvent<HTMLDivElement>) => {
    const rect = event.currentTarget.getBoundingClientRect();
    const px = event.clientX - rect.left;
    const py = event.clientY - rect.top;
    setView((v) => {
      const zoom = Math.min(MAX_ZOOM, Math.max(MIN_ZOOM, v.zoom * (event.deltaY < 0 ? ZOOM_STEP : 1 / ZOOM_STEP)));
      return { zoom, x: px - ((px - v.x) * zoom) / v.zoom, y: py - ((py - v.y) * zoom) / v.zoom };
    });
  };
  const onMove = (event: React.PointerEvent<HTMLDivElement>) => {
    const rect = event.currentTarget.getBoundingClientRect();
    if (drag.current) {
      const dx = event.clientX - drag.current.x;
      const dy = event.clientY - drag.current.y;
      drag.current = { x: event.clientX, y: event.clientY };
      setView((v) => ({ ...v, x: v.x + dx, y: v.y + dy }));
    }
    onPointer({ x: Math.floor((event.clientX - rect.left - view.x) / view.zoom), y: Math.floor((event.clientY - rect.top - view.y) / view.zoom) });
  };
  const pane = (ref: React.RefObject<HTMLCanvasElement | null>, extra?: React.ReactNode, label?: string) => (
    <div className="img-pane" onWheel={onWheel} onPointerDown={(e) => (drag.current = { x: e.clientX, y: e.clientY })} onPointerUp={() => (drag.current = null)} onPointerLeave={() => ((drag.current = null), onPointer(null))} onPointerMove={onMove} aria-label={label}>
      <div className="img-layer" style={{ transform, width, height }}>
        <canvas ref={ref} width={width} height={height} className="img-canvas" />
        {extra}
      </div>
    </div>
  );
  if (mode === 'side') {
    return (
      <div className="img-stage img-stage-side">
        {pane(base, null, '左の画像')}
        {pane(second, null, '右の画像')}
      </div>
    );
  }
  const overlay =
    mode === 'slider' ? (
      <canvas ref={top} width={width} height={height} className="img-canvas img-top" style={{ clipPath: `inset(0 0 0 ${split * 100}%)` }} />
    ) : mode === 'fade' ? (
      <canvas ref={top} width={width} height={height} className="img-canvas img-top" style={{ opacity: fade }} />
    ) : null;
  return <div className="img-stage">{pane(base, overlay, MODES.find((m) => m.mode === mode)!.label)}</div>;
}

export function ImageViewer({ tab, header, active }: ViewerProps) {
  return (
    <ImageComparison
      left={{ source: tab.inputs.left.content, name: tab.inputs.left.filename }}
      right={{ source: tab.inputs.right.content, name: tab.inputs.right.filename }}
      header={header}
      active={active}
      publishSummary={tab.publishSummary}
      publishNavigator={tab.publishNavigator}
    />
  );
}

export interface ImageComparisonProps {
  left: { source: ImageSource; name: string };
  right: { source: ImageSource; name: string };
  header?: React.ReactNode;
  active: boolean;
  publishSummary?: ViewerProps['tab']['publishSummary'];
  publishNavigator?: ViewerProps['tab']['publishNavigator'];
}

/** The comparison of two images, for the image tab and for each page pair of two PDFs. */
export function ImageComparison({ left, right, header, active, publishSummary, publishNavigator }: ImageComparisonProps) {
  const [mode, setMode] = useState<Mode>('side');
  const [tolerance, setTolerance] = useState(DEFAULT_DIFF_OPTIONS.tolerance);
  const [includeAntiAliasing, setIncludeAntiAliasing] = useState(false);
  const options = useMemo(() => ({ tolerance, includeAntiAliasing }), [tolerance, includeAntiAliasing]);
  const state = useImageComparison(left.source, right.source, options);
  const [view, setView] = useState<View>({ zoom: 1, x: 0, y: 0 });
  const [split, setSplit] = useState(0.5);
  const [fade, setFade] = useState(0.5);
  const [blinkRight, setBlinkRight] = useState(false);
  const [pointer, setPointer] = useState<{ x: number; y: number } | null>(null);
  const [region, setRegion] = useState(-1);
  const stageBox = useRef<HTMLDivElement>(null);
  const result = state.status === 'done' ? state.result : null;

  const fit = useCallback(() => {
    const box = stageBox.current?.getBoundingClientRect();
    if (!result || !box) return;
    const paneWidth = mode === 'side' ? box.width / 2 : box.width;
    const zoom = Math.min(1, paneWidth / result.width, box.height / result.height);
    setView({ zoom: zoom > 0 ? zoom : 1, x: 0, y: 0 });
  }, [result, mode]);
  useEffect(fit, [result]); // eslint-disable-line react-hooks/exhaustive-deps

  useEffect(() => {
    if (mode !== 'blink') return;
    const timer = setInterval(() => setBlinkRight((b) => !b), BLINK_MS);
    return () => clearInterval(timer);
  }, [mode]);

  const regions = result?.regions ?? [];
  const goToRegion = useCallback(
    (index: number) => {
      const r = regions[index];
      const box = stageBox.current?.getBoundingClientRect();
      if (!r || !box) return;
      setRegion(index);
      const paneWidth = mode === 'side' ? box.width / 2 : box.width;
      const zoom = Math.min(4, Math.max(0.1, Math.min(paneWidth / (r.width * 3), box.height / (r.height * 3))));
      setView({ zoom, x: paneWidth / 2 - (r.x + r.width / 2) * zoom, y: box.height / 2 - (r.y + r.height / 2) * zoom });
    },
    [regions, mode],
  );

  useEffect(() => {
    if (!publishSummary || !publishNavigator) return;
    if (!result) return publishSummary(null);
    publishSummary({ added: 0, removed: 0, modified: result.changedPixels, unit: 'ピクセル', text: changedPixelsText(result.changedPixels, result.totalPixels) });
    publishNavigator({
      unit: '領域',
      items: result.regions.map((r, i) => ({
        id: `region:${i}`,
        label: `領域 ${i + 1}（${r.x}, ${r.y}）${r.width}×${r.height}`,
        kind: 'region',
        status: 'modified' as const,
        navigable: true,
        location: { type: 'region', value: String(i) },
      })),
      activeId: region >= 0 ? `region:${region}` : null,
      revision: `${result.changedPixels}/${result.regions.length}`,
      goTo: (id) => goToRegion(Number(id.slice('region:'.length))),
    });
  }, [result, region, goToRegion, publishSummary, publishNavigator]);
  useEffect(
    () => () => {
      publishSummary?.(null);
      publishNavigator?.(null);
    },
    [publishSummary, publishNavigator],
  );

  useEffect(() => {
    if (!active) return;
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'F7' && regions.length > 0) {
        event.preventDefault();
        const next = event.shiftKey ? (region <= 0 ? regions.length - 1 : region - 1) : (region + 1) % regions.length;
        goToRegion(next);
      } else if (mode === 'blink' && (event.key === 'b' || event.key === 'B') && !event.ctrlKey && !event.metaKey && !(event.target instanceof HTMLInputElement)) {
        setBlinkRight((b) => !b);
      } else if (mode === 'slider' && (event.key === 'ArrowLeft' || event.key === 'ArrowRight') && !(event.target instanceof HTMLInputElement)) {
        setSplit((s) => Math.min(1, Math.max(0, s + (event.key === 'ArrowLeft' ? -0.05 : 0.05))));
      }
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [active, regions, region, goToRegion, mode]);

  return (
    <div className="ws-results img-comparison">
      {header}
      <div className="img-toolbar">
        <div role="radiogroup" aria-label="表示方法" className="doc-modes">
          {MODES.map((m) => (
            <button key={m.mode} type="button" role="radio" aria-checked={m.mode === mode} className="ws-button ws-button-small" onClick={() => setMode(m.mode)}>
              {m.label}
            </button>
          ))}
        </div>
        <button type="button" className="ws-button ws-button-small" onClick={fit}>
          全体表示
        </button>
        <button type="button" className="ws-button ws-button-small" onClick={() => setView({ zoom: 1, x: 0, y: 0 })}>
          100%
        </button>
        <span className="ws-muted">{Math.round(view.zoom * 100)}%</span>
        {mode === 'slider' ? (
          <label className="ws-toggle">
            位置
            <input type="range" min={0} max={100} value={Math.round(split * 100)} onChange={(e) => setSplit(Number(e.currentTarget.value) / 100)} aria-label="スライダーの位置" />
          </label>
        ) : null}
        {mode === 'fade' ? (
          <label className="ws-toggle">
            右の不透明度
            <input type="range" min={0} max={100} value={Math.round(fade * 100)} onChange={(e) => setFade(Number(e.currentTarget.value) / 100)} aria-label="右の画像の不透明度" />
          </label>
        ) : null}
        {mode === 'highlight' || mode === 'difference' ? (
          <>
            <label className="ws-toggle" title="色の違いをどこまで同じとみなすか">
              許容差
              <input type="range" min={0} max={50} value={Math.round(tolerance * 100)} onChange={(e) => setTolerance(Number(e.currentTarget.value) / 100)} aria-label="許容差" />
            </label>
            <label className="ws-toggle">
              <input type="checkbox" checked={includeAntiAliasing} onChange={(e) => setIncludeAntiAliasing(e.currentTarget.checked)} />
              アンチエイリアスも差分に含める
            </label>
          </>
        ) : null}
      </div>
      <div className="img-summary" role="status">
        {state.status === 'running' ? <span>{state.progress?.message ?? '画像を読み込んでいます'}…</span> : null}
        {state.status === 'failed' ? <span role="alert">{state.message}</span> : null}
        {result ? (
          <>
            <span className="img-count">変更 {changedPixelsText(result.changedPixels, result.totalPixels)}</span>
            <span className="ws-muted">
              左 {result.leftSize.width}×{result.leftSize.height} / 右 {result.rightSize.width}×{result.rightSize.height}
            </span>
            {regions.length > 0 ? (
              <span className="img-regions">
                <button type="button" className="ws-button ws-button-small" onClick={() => goToRegion(region <= 0 ? regions.length - 1 : region - 1)} title="Shift+F7">
                  前の領域
                </button>
                <span>
                  領域 {region >= 0 ? region + 1 : '–'} / {regions.length}
                </span>
                <button type="button" className="ws-button ws-button-small" onClick={() => goToRegion((region + 1) % regions.length)} title="F7">
                  次の領域
                </button>
              </span>
            ) : null}
            {pointer ? (
              <span className="img-pointer">
                ({pointer.x}, {pointer.y}) 左 {pixelAt(result.left, pointer.x, pointer.y)} · 右 {pixelAt(result.right, pointer.x, pointer.y)}
              </span>
            ) : null}
          </>
        ) : null}
      </div>
      <div className="ws-results-body img-body" ref={stageBox}>
        {result ? <Stage result={result} mode={mode} view={view} setView={setView} split={split} fade={fade} blinkRight={blinkRight} onPointer={setPointer} /> : null}
        {state.status === 'failed' ? (
          <div className="img-stage img-stage-side">
            {[left, right].map((side, i) => (
              <div className="img-pane" key={i}>
                {typeof side.source === 'string' && side.source.startsWith('data:image/') ? <img className="img-fallback" src={side.source} alt={side.name} /> : null}
              </div>
            ))}
          </div>
        ) : null}
      </div>
    </div>
  );
}

// Two images compared: side by side, slider, cross-fade, difference, highlight and blink, with
// zoom and pan shared by every view, the pixel under the cursor, and the changed regions.
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from 'react';
import { ComparisonWorkerCancelledError, startComparisonWorker, type ComparisonWorkerJob, type WorkerProgress } from '../../diff_engine';
import type { NavigatorItem, ViewerProps } from '../../workspace/viewers';
import { changedPixelsText, DEFAULT_DIFF_OPTIONS, highlightPixels, type ChangedRegion, type ImageDiffOptions, type MaskLevel } from './imageDiff';
import { bitmapsOf, bytesOfDataUrl, IMAGE_COMPARE_WORKER_KIND, PEER_FAILED_MESSAGE, type DifferenceLevels, type ImageComparePayload, type ImageCompareResult, type ImageSideInput, type ImageSideResult, type ViewLevels } from './imageCompareJob';
import { levelFor, maskLevelFor, placement, type View } from './imageViewport';
import { resultRevision } from './imageNavigator';
import { readImageHeader, UNREADABLE_IMAGE_MESSAGE, type ImageFormat } from './imageHeader';
import { hasDisabledSvgContent, SVG_CONTENT_DISABLED_MESSAGE, withoutDisabledSvgContent } from './svgContent';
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
const RUNNING_MESSAGE = '画像を読み込んでいます';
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

/** An image as a data URL (a restored session) or as a Blob (the file itself, or a page the PDF viewer drew). */
export type ImageSource = string | Blob;

/** An SVG file starts with its markup (perhaps after a byte-order mark, an XML declaration or comments). */
async function isSvgBlob(blob: Blob): Promise<boolean> {
  if (/svg/i.test(blob.type)) return true;
  const head = await blob.slice(0, 1024).text();
  return SVG_START.test(head);
}

const IMAGE_TYPES: Record<ImageFormat, string> = { png: 'image/png', jpeg: 'image/jpeg', gif: 'image/gif', webp: 'image/webp', bmp: 'image/bmp', avif: 'image/avif', svg: 'image/svg+xml' };
const SVG_START = /^\uFEFF?\s*(<\?xml[^>]*>\s*)?(<!--[\s\S]*?-->\s*)*(<!DOCTYPE svg[^>]*>\s*)?<svg[\s>]/i;

/**
 * A data URL typed by what its bytes are: a file picked without a known type arrives as
 * application/octet-stream, which an image element would not draw.
 */
export function typedImageDataUrl(url: string): string {
  const comma = url.indexOf(',');
  if (comma < 0 || /^data:image\//i.test(url) || !/;base64$/i.test(url.slice(0, comma))) return url;
  let head: Uint8Array;
  try {
    head = Uint8Array.from(atob(url.slice(comma + 1, comma + 1 + 1368)), (c) => c.charCodeAt(0));
  } catch {
    return url;
  }
  const format = SVG_START.test(new TextDecoder().decode(head)) ? 'svg' : readImageHeader(head)?.format;
  return format ? `data:${IMAGE_TYPES[format]};base64,${url.slice(comma + 1)}` : url;
}

/** An SVG drawn from its text without scripts or outside references, with the notice when it had any. */
async function svgSide(text: string): Promise<{ input: ImageSideInput; notice: string | null }> {
  const url = URL.createObjectURL(new Blob([withoutDisabledSvgContent(text)], { type: 'image/svg+xml' }));
  try {
    return { input: await svgPixels(url), notice: hasDisabledSvgContent(text) ? SVG_CONTENT_DISABLED_MESSAGE : null };
  } finally {
    URL.revokeObjectURL(url);
  }
}

/** A side for the worker: the file's bytes as they are, or an SVG as the pixels the page drew; with the notice the side needs. */
async function sideInput(source: ImageSource): Promise<{ input: ImageSideInput; notice: string | null }> {
  if (typeof source !== 'string') {
    if (await isSvgBlob(source)) return svgSide(await source.text());
    return { input: { blob: source }, notice: null };
  }
  const typed = typedImageDataUrl(source);
  if (/^data:image\/svg\+xml/i.test(typed)) {
    const bytes = bytesOfDataUrl(typed);
    if (bytes) return svgSide(new TextDecoder().decode(bytes));
    return { input: await svgPixels(typed), notice: null };
  }
  return { input: { dataUrl: source }, notice: null };
}

/** A source an image element can show when the comparison fails: a data URL typed by its bytes, or a Blob's object URL. */
function useShownUrl(source: ImageSource): string | null {
  const [url, setUrl] = useState<string | null>(null);
  useEffect(() => {
    if (typeof source === 'string') {
      setUrl(source.startsWith('data:') ? typedImageDataUrl(source) : null);
      return;
    }
    let live = true;
    let made: string | null = null;
    // A file picked with no known type is typed by its bytes, as an image element needs it (an SVG above all).
    void source
      .slice(0, 1024)
      .arrayBuffer()
      .then((head) => {
        if (!live) return;
        const bytes = new Uint8Array(head);
        const format = SVG_START.test(new TextDecoder().decode(bytes)) ? 'svg' : readImageHeader(bytes)?.format;
        made = URL.createObjectURL(format && !source.type.startsWith('image/') ? new Blob([source], { type: IMAGE_TYPES[format] }) : source);
        setUrl(made);
      });
    return () => {
      live = false;
      if (made) URL.revokeObjectURL(made);
    };
  }, [source]);
  return url;
}

function FallbackImage({ source, name }: { source: ImageSource; name: string }) {
  const url = useShownUrl(source);
  return url ? <img className="img-fallback" src={url} alt={name} /> : null;
}

function failureMessage(error: unknown): string {
  return (error as { error?: { message?: string } })?.error?.message ?? (error instanceof Error ? error.message : String(error));
}

type State =
  | { status: 'running'; progress: WorkerProgress | null }
  | { status: 'done'; result: ImageCompareResult }
  | { status: 'failed'; message: string };

/** Notices about how each side is shown ("左の画像: …"), alongside the comparison. */
type Notices = string[];

function useImageComparison(left: ImageSource, right: ImageSource, options: ImageDiffOptions): { state: State; notices: Notices } {
  const [state, setState] = useState<State>({ status: 'running', progress: null });
  const [notices, setNotices] = useState<Notices>([]);
  useEffect(() => {
    let jobs: ComparisonWorkerJob<ImageSideResult>[] = [];
    let live = true;
    setState({ status: 'running', progress: null });
    setNotices([]);
    Promise.all([sideInput(left), sideInput(right)])
      .then(async ([leftSide, rightSide]) => {
        if (!live) return;
        setNotices([
          ...(leftSide.notice ? [`左の画像: ${leftSide.notice}`] : []),
          ...(rightSide.notice ? [`右の画像: ${rightSide.notice}`] : []),
        ]);
        // One worker a side, so that both images decode at once; they compare over a channel of their own.
        const channel = new MessageChannel();
        const sides = [
          { side: 'left' as const, image: leftSide.input, peer: channel.port1 },
          { side: 'right' as const, image: rightSide.input, peer: channel.port2 },
        ];
        jobs = sides.map(({ side, image, peer }) =>
          startComparisonWorker<ImageComparePayload, ImageSideResult>({
            workerKind: IMAGE_COMPARE_WORKER_KIND,
            createWorker: createImageCompareWorker,
            payload: { side, image, peer, options },
            transfer: [peer, ...('rgba' in image ? [image.rgba] : [])],
            onProgress: side === 'left' ? (progress) => live && setState({ status: 'running', progress }) : undefined,
          }),
        );
        // When one side fails on its own the other stops too, and the message is the failed side's;
        // a side that stopped because the other failed waits for that one's message.
        for (const job of jobs) job.promise.catch((error: unknown) => failureMessage(error) !== PEER_FAILED_MESSAGE && jobs.forEach((j) => j.cancel('superseded')));
        const settled = await Promise.allSettled(jobs.map((j) => j.promise));
        const results = settled.flatMap((s) => (s.status === 'fulfilled' ? [s.value] : []));
        const leftResult = results.find((r) => r.side === 'left');
        const rightResult = results.find((r) => r.side === 'right');
        if (leftResult?.side === 'left' && rightResult?.side === 'right') {
          if (live) setState({ status: 'done', result: { ...leftResult.comparison, right: rightResult.right } });
          else for (const b of [...leftResult.comparison.left, ...bitmapsOf(leftResult.comparison.difference), ...rightResult.right]) b.close();
          return;
        }
        for (const r of results) for (const b of r.side === 'left' ? [...r.comparison.left, ...bitmapsOf(r.comparison.difference)] : r.right) b.close();
        // The side that failed on its own speaks; the other one only stopped or was stopped.
        const reasons = settled.flatMap((s) => (s.status === 'rejected' ? [s.reason] : []));
        const own = reasons.find((r) => !(r instanceof ComparisonWorkerCancelledError) && failureMessage(r) !== PEER_FAILED_MESSAGE);
        throw new Error(failureMessage(own ?? reasons[0]) || UNREADABLE_IMAGE_MESSAGE);
      })
      .catch((error: unknown) => {
        if (!live) return;
        setState({ status: 'failed', message: failureMessage(error) || UNREADABLE_IMAGE_MESSAGE });
      });
    return () => {
      live = false;
      for (const job of jobs) job.cancel('superseded');
    };
  }, [left, right, options]);
  useEffect(
    () => () => {
      if (state.status === 'done') for (const b of [...state.result.left, ...state.result.right, ...bitmapsOf(state.result.difference)]) b.close();
    },
    [state],
  );
  return { state, notices };
}

/** A view drawn into a pane-sized canvas: the part on screen, from the smallest copy that is sharp enough, and the highlight over it. */
function paint(canvas: HTMLCanvasElement | null, view: View, image: { width: number; height: number }, levels: DifferenceLevels | null, mask?: MaskLevel[], backdrop?: string) {
  if (!canvas) return;
  const context = canvas.getContext('2d');
  if (!context) return;
  const ratio = canvas.width / Math.max(1, canvas.clientWidth || canvas.width);
  const pane = { width: canvas.width / ratio, height: canvas.height / ratio };
  context.setTransform(1, 0, 0, 1, 0, 0);
  context.clearRect(0, 0, canvas.width, canvas.height);
  context.setTransform(ratio, 0, 0, ratio, 0, 0);
  // Pixels stay square when zoomed in, as in every image editor; smaller copies are smoothed.
  context.imageSmoothingEnabled = view.zoom * ratio < 1;
  if (levels && levels.length > 0) {
    const level = levels[levelFor(levels.map((b) => levels[0].width / b.width), view.zoom, ratio)];
    const at = placement(view, pane, { width: levels[0].width, height: levels[0].height }, level);
    if (at && backdrop) {
      context.fillStyle = backdrop;
      context.fillRect(at.dx, at.dy, at.dw, at.dh);
    }
    if (at && 'parts' in level) {
      // A level kept as parts: the parts in the shown rectangle, each where it lies in the image.
      const scale = at.dw / at.sw;
      for (const { x, y, bitmap } of level.parts) {
        if (x >= at.sx + at.sw || y >= at.sy + at.sh || x + bitmap.width <= at.sx || y + bitmap.height <= at.sy) continue;
        context.drawImage(bitmap, at.dx + (x - at.sx) * scale, at.dy + (y - at.sy) * scale, bitmap.width * scale, bitmap.height * scale);
      }
    } else if (at) context.drawImage(level as ImageBitmap, at.sx, at.sy, at.sw, at.sh, at.dx, at.dy, at.dw, at.dh);
  }
  if (mask && mask.length > 0) {
    const level = mask[maskLevelFor(mask.map((m) => m.scale), view.zoom)];
    const at = placement(view, pane, image, level);
    if (at && at.sw > 0 && at.sh > 0) {
      const cells = document.createElement('canvas');
      cells.width = at.sw;
      cells.height = at.sh;
      cells.getContext('2d')?.putImageData(new ImageData(highlightPixels(level, at.sx, at.sy, at.sw, at.sh), at.sw, at.sh), 0, 0);
      context.imageSmoothingEnabled = false;
      context.drawImage(cells, at.dx, at.dy, at.dw, at.dh);
    }
  }
}

function pixelAt(levels: ViewLevels, x: number, y: number): string {
  const bitmap = levels[0];
  if (!bitmap || x < 0 || y < 0 || x >= bitmap.width || y >= bitmap.height) return '—';
  const canvas = new OffscreenCanvas(1, 1);
  const context = canvas.getContext('2d');
  if (!context) return '—';
  context.drawImage(bitmap, x, y, 1, 1, 0, 0, 1, 1);
  const [r, g, b, a] = context.getImageData(0, 0, 1, 1).data;
  return `rgba(${r}, ${g}, ${b}, ${a})`;
}

/** The size of an element in CSS pixels, kept up to date. */
function useSize(ref: React.RefObject<HTMLElement | null>): { width: number; height: number } {
  const [size, setSize] = useState({ width: 0, height: 0 });
  useLayoutEffect(() => {
    const element = ref.current;
    if (!element) return;
    const measure = () => setSize((s) => (s.width === element.clientWidth && s.height === element.clientHeight ? s : { width: element.clientWidth, height: element.clientHeight }));
    measure();
    const observer = new ResizeObserver(measure);
    observer.observe(element);
    return () => observer.disconnect();
  }, [ref]);
  return size;
}

interface PaneLayer {
  paint: (canvas: HTMLCanvasElement) => void;
  /** What the drawing depends on besides the view and the canvas: it is drawn again only when one of these changes. */
  inputs: readonly unknown[];
  style?: React.CSSProperties;
}

const sameInputs = (a: readonly unknown[] | null, b: readonly unknown[]) => a !== null && a.length === b.length && a.every((v, i) => v === b[i]);

function Pane({ view, setView, onPointer, label, layers, children }: {
  view: View;
  setView: (v: View | ((v: View) => View)) => void;
  onPointer: (p: { x: number; y: number } | null) => void;
  label: string;
  /** The canvases of this pane, bottom first. */
  layers: PaneLayer[];
  children?: React.ReactNode;
}) {
  const box = useRef<HTMLDivElement>(null);
  const canvases = useRef<(HTMLCanvasElement | null)[]>([]);
  const drag = useRef<{ x: number; y: number } | null>(null);
  const size = useSize(box);
  const ratio = typeof window === 'undefined' ? 1 : window.devicePixelRatio || 1;
  // Drawn when what it shows changes, not on every render (the pointer readout renders on each move).
  const painted = useRef<(readonly unknown[] | null)[]>([]);
  useEffect(() => {
    layers.forEach((layer, i) => {
      const canvas = canvases.current[i];
      if (!canvas) return;
      const inputs = [canvas, canvas.width, canvas.height, view.zoom, view.x, view.y, ...layer.inputs];
      if (sameInputs(painted.current[i] ?? null, inputs)) return;
      painted.current[i] = inputs;
      layer.paint(canvas);
    });
  });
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
  return (
    <div ref={box} className="img-pane" onWheel={onWheel} onPointerDown={(e) => (drag.current = { x: e.clientX, y: e.clientY })} onPointerUp={() => (drag.current = null)} onPointerLeave={() => ((drag.current = null), onPointer(null))} onPointerMove={onMove} aria-label={label}>
      {layers.map((layer, i) => (
        <canvas
          key={i}
          ref={(c) => {
            canvases.current[i] = c;
          }}
          width={Math.max(1, Math.round(size.width * ratio))}
          height={Math.max(1, Math.round(size.height * ratio))}
          className={i === 0 ? 'img-canvas' : 'img-canvas img-top'}
          style={{ width: size.width, height: size.height, ...layer.style }}
        />
      ))}
      {children}
    </div>
  );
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
  const image = { width: result.width, height: result.height };
  const of = (levels: DifferenceLevels | null, mask?: MaskLevel[], backdrop?: string) => ({
    paint: (canvas: HTMLCanvasElement) => paint(canvas, view, image, levels, mask, backdrop),
    inputs: [levels, mask, backdrop, image.width, image.height],
  });
  const pane = (label: string, layers: PaneLayer[]) => <Pane view={view} setView={setView} onPointer={onPointer} label={label} layers={layers} />;
  if (mode === 'side') {
    return (
      <div className="img-stage img-stage-side">
        {pane('左の画像', [of(result.left)])}
        {pane('右の画像', [of(result.right)])}
      </div>
    );
  }
  const label = MODES.find((m) => m.mode === mode)!.label;
  let layers: PaneLayer[];
  // The difference holds only what differs; where nothing does it is black.
  if (mode === 'difference') layers = [of(result.difference, undefined, '#000')];
  else if (mode === 'highlight') layers = [of(result.left, result.mask)];
  else if (mode === 'blink') layers = [of(blinkRight ? result.right : result.left)];
  else if (mode === 'slider') {
    // The split is a place in the image, so it moves with the pan and zoom.
    const at = Math.max(0, view.x + split * result.width * view.zoom);
    layers = [of(result.left), { ...of(result.right), style: { clipPath: `inset(0 0 0 ${at}px)` } }];
  } else layers = [of(result.left), { ...of(result.right), style: { opacity: fade } }];
  return <div className="img-stage">{pane(label, layers)}</div>;
}

/** The changed regions as the workspace's navigator lists them. */
function navigatorItemsOf(regions: readonly ChangedRegion[]): NavigatorItem[] {
  return regions.map((r, i) => ({
    id: `region:${i}`,
    label: `領域 ${i + 1}（${r.x}, ${r.y}）${r.width}×${r.height}`,
    kind: 'region',
    status: 'modified' as const,
    navigable: true,
    location: { type: 'region', value: String(i) },
  }));
}

/** Runs `task` in a task of its own after the next frame is painted; returns its cancellation. */
function afterNextPaint(task: () => void): () => void {
  let timer: ReturnType<typeof setTimeout> | undefined;
  if (typeof requestAnimationFrame !== 'function') {
    timer = setTimeout(task, 0);
    return () => clearTimeout(timer);
  }
  const frame = requestAnimationFrame(() => {
    timer = setTimeout(task, 0);
  });
  return () => {
    cancelAnimationFrame(frame);
    if (timer !== undefined) clearTimeout(timer);
  };
}

export function ImageViewer({ tab, header, active }: ViewerProps) {
  return (
    <ImageComparison
      left={{ source: tab.inputs.left.sourceFile ?? tab.inputs.left.content, name: tab.inputs.left.filename }}
      right={{ source: tab.inputs.right.sourceFile ?? tab.inputs.right.content, name: tab.inputs.right.filename }}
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
  const { state, notices } = useImageComparison(left.source, right.source, options);
  const [view, setView] = useState<View>({ zoom: 1, x: 0, y: 0 });
  const [split, setSplit] = useState(0.5);
  const [fade, setFade] = useState(0.5);
  const [blinkRight, setBlinkRight] = useState(false);
  const [pointer, setPointer] = useState<{ x: number; y: number } | null>(null);
  const [region, setRegion] = useState(-1);
  const stageBox = useRef<HTMLDivElement>(null);
  const result = state.status === 'done' ? state.result : null;

  const fittedView = (image: { width: number; height: number }): View => {
    const box = stageBox.current?.getBoundingClientRect();
    if (!box) return { zoom: 1, x: 0, y: 0 };
    const paneWidth = mode === 'side' ? box.width / 2 : box.width;
    const zoom = Math.min(1, paneWidth / image.width, box.height / image.height);
    return { zoom: zoom > 0 ? zoom : 1, x: 0, y: 0 };
  };
  const fit = () => result && setView(fittedView(result));
  // A new result is fitted in the render that first shows it: drawing it once at 100 % would read the full-size bitmaps for nothing.
  const [fitted, setFitted] = useState<ImageCompareResult | null>(null);
  if (result && fitted !== result) {
    setFitted(result);
    setView(fittedView(result));
  }

  useEffect(() => {
    if (mode !== 'blink') return;
    const timer = setInterval(() => setBlinkRight((b) => !b), BLINK_MS);
    return () => clearInterval(timer);
  }, [mode]);

  // The same list while the result stays, so that the callbacks made from it (and what they publish) stay too.
  const regions = useMemo(() => result?.regions ?? [], [result]);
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

  const runningNote = state.status === 'running' ? (state.progress?.message ?? RUNNING_MESSAGE) : RUNNING_MESSAGE;
  const regionItems = useMemo(() => (result ? navigatorItemsOf(result.regions) : []), [result]);
  // The result last handed to the workspace: a new one waits for its first view to be painted.
  const publishedResult = useRef<ImageCompareResult | null>(null);
  useEffect(() => {
    if (!publishSummary || !publishNavigator) return;
    if (!result) {
      publishedResult.current = null;
      publishSummary(null);
      // While the images are compared the panel holds its place, so that the result (fitted to
      // the width it will keep) does not change width when its regions arrive; a failure has none.
      if (state.status !== 'running') return publishNavigator(null);
      const pending = { unit: '領域', items: [], activeId: null, revision: 'image:running', note: `${runningNote}…`, pending: true, goTo: () => {} };
      // Drawn after the view's first frame too, which is the page's own first draw of the tab.
      return afterNextPaint(() => publishNavigator(pending));
    }
    const publish = () => {
      publishedResult.current = result;
      publishSummary({ added: 0, removed: 0, modified: result.changedPixels, unit: 'ピクセル', text: changedPixelsText(result.changedPixels, result.totalPixels) });
      publishNavigator({
        unit: '領域',
        items: regionItems,
        activeId: region >= 0 ? `region:${region}` : null,
        revision: resultRevision(result),
        goTo: (id) => goToRegion(Number(id.slice('region:'.length))),
      });
    };
    // Another region of the same result goes at once; the navigator panel's first draw of a new
    // result (and the narrower view it leaves) would otherwise share one task with the first view.
    if (publishedResult.current === result) publish();
    else return afterNextPaint(publish);
  }, [result, state.status, runningNote, regionItems, region, goToRegion, publishSummary, publishNavigator]);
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
      <div className="img-summary" role="status" data-stage-ms={result ? JSON.stringify(result.stageMs) : undefined}>
        {state.status === 'running' ? <span>{state.progress?.message ?? RUNNING_MESSAGE}…</span> : null}
        {state.status === 'failed' ? <span role="alert">{state.message}</span> : null}
        {notices.map((notice) => (
          <span key={notice} className="img-notice" role="note">
            {notice}
          </span>
        ))}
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
                <FallbackImage source={side.source} name={side.name} />
              </div>
            ))}
          </div>
        ) : null}
      </div>
    </div>
  );
}

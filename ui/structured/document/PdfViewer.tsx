// A pair of PDFs: the diff of their extracted text, or their pages drawn side by side.
import { useEffect, useMemo, useRef, useState } from 'react';
import { TextDiffViewer } from '../../workspace/components/TextDiffViewer';
import { ImageComparison } from '../../media/image/ImageViewer';
import type { NavigatorItem, ViewerProps } from '../../workspace/viewers';
import { missingPageMessage, openPdfForPages, pageCountBanner, PAGE_RENDER_FAILED_MESSAGE, PDF_OPEN_FAILED_MESSAGE, type OpenedPdf } from './pdfPages';
import './document.css';

type Mode = 'text' | 'visual';

const MODES: { mode: Mode; label: string; tooltip: string; hint: string }[] = [
  { mode: 'text', label: 'テキスト', tooltip: '抽出したテキストを行単位で比較', hint: '抽出したテキストの差分。レイアウトや図の変化は見えません' },
  { mode: 'visual', label: 'ビジュアル', tooltip: 'ページを画像として描画し、見た目を比較', hint: 'ページを画像として比較。文字の抽出結果ではなく実際の見た目' },
];

function ModeBar({ mode, onMode }: { mode: Mode; onMode: (mode: Mode) => void }) {
  const current = MODES.find((m) => m.mode === mode)!;
  return (
    <div className="doc-modebar">
      <div role="radiogroup" aria-label="表示モード" className="doc-modes">
        {MODES.map((m) => (
          <button key={m.mode} type="button" role="radio" aria-checked={m.mode === mode} title={m.tooltip} className="ws-button ws-button-small" onClick={() => onMode(m.mode)}>
            {m.label}
          </button>
        ))}
      </div>
      <span className="ws-muted doc-hint">{current.hint}</span>
    </div>
  );
}

type SideState = { status: 'opening' } | { status: 'open'; pdf: OpenedPdf } | { status: 'failed'; message: string };
type PageImage = { status: 'rendering' } | { status: 'done'; url: string; blob: Blob } | { status: 'failed'; message: string };

function usePdf(source: Blob | null): SideState {
  const [state, setState] = useState<SideState>({ status: 'opening' });
  useEffect(() => {
    if (!source) {
      setState({ status: 'failed', message: PDF_OPEN_FAILED_MESSAGE });
      return;
    }
    let live = true;
    let opened: OpenedPdf | null = null;
    setState({ status: 'opening' });
    openPdfForPages(source).then(
      (pdf) => {
        opened = pdf;
        if (live) setState({ status: 'open', pdf });
        else pdf.close();
      },
      (error: unknown) => live && setState({ status: 'failed', message: error instanceof Error && error.message ? error.message : PDF_OPEN_FAILED_MESSAGE }),
    );
    return () => {
      live = false;
      opened?.close();
    };
  }, [source]);
  return state;
}

/** Rendered pages of one side, kept until the view closes or the source changes. */
function usePageImage(side: SideState, page: number): PageImage | null {
  const cache = useRef(new Map<number, PageImage>());
  const [, redraw] = useState(0);
  useEffect(() => {
    const images = cache.current;
    return () => {
      for (const image of images.values()) if (image.status === 'done') URL.revokeObjectURL(image.url);
      images.clear();
    };
  }, [side]);
  useEffect(() => {
    if (side.status !== 'open' || page > side.pdf.pageCount || cache.current.has(page)) return;
    const images = cache.current;
    images.set(page, { status: 'rendering' });
    side.pdf.renderPage(page).then(
      (blob) => images.set(page, { status: 'done', url: URL.createObjectURL(blob), blob }),
      (error: unknown) => images.set(page, { status: 'failed', message: error instanceof Error && error.message ? error.message : PAGE_RENDER_FAILED_MESSAGE }),
    ).finally(() => redraw((n) => n + 1));
  }, [side, page]);
  if (side.status !== 'open' || page > side.pdf.pageCount) return null;
  return cache.current.get(page) ?? { status: 'rendering' };
}

function PagePane({ which, name, side, page, image }: { which: 'left' | 'right'; name: string; side: SideState; page: number; image: PageImage | null }) {
  let body: React.ReactNode;
  if (side.status === 'opening') body = <p role="status">PDF を読み込み中…</p>;
  else if (side.status === 'failed') body = <p role="alert">{side.message}</p>;
  else if (image === null) body = <p className="doc-missing-page">{missingPageMessage(which, page, side.pdf.pageCount)}</p>;
  else if (image.status === 'rendering') body = <p role="status">{page} ページ目を描画中…</p>;
  else if (image.status === 'failed') body = <p role="alert">{image.message}</p>;
  else body = <img className="doc-page-image" src={image.url} alt={`${name} (p.${page})`} />;
  return (
    <section className="doc-page-pane" aria-label={`${which === 'left' ? '左' : '右'}: ${name}`}>
      <header className="doc-pane-header">
        {which === 'left' ? '左' : '右'} <span className="ws-muted">{name}</span>
      </header>
      <div className="doc-page-body">{body}</div>
    </section>
  );
}

function VisualPdfPages({ tab, header, active }: ViewerProps) {
  const left = usePdf(tab.pdfSources.left);
  const right = usePdf(tab.pdfSources.right);
  const leftCount = left.status === 'open' ? left.pdf.pageCount : 0;
  const rightCount = right.status === 'open' ? right.pdf.pageCount : 0;
  const count = Math.max(leftCount, rightCount);
  const [page, setPage] = useState(1);
  const shown = Math.min(Math.max(1, page), Math.max(1, count));
  const leftImage = usePageImage(left, shown);
  const rightImage = usePageImage(right, shown);
  const openFailure = left.status === 'failed' ? left.message : right.status === 'failed' ? right.message : null;

  const items = useMemo<NavigatorItem[]>(() => {
    if (openFailure) {
      return [{ id: 'pdf-load-error', label: `${tab.inputs.left.filename} ↔ ${tab.inputs.right.filename}`, kind: 'file', status: 'same', availability: 'failed', navigable: false, detail: openFailure }];
    }
    return Array.from({ length: count }, (_, i) => {
      const n = i + 1;
      const status = n > leftCount ? 'added' : n > rightCount ? 'removed' : 'same';
      return { id: `page:${n}`, label: `ページ ${n}`, kind: 'page', status, availability: 'unchecked', navigable: true, detail: 'ページを表示して確認できます。全ページの自動差分集計は未実施です。', location: { type: 'page', value: String(n) } };
    });
  }, [count, leftCount, rightCount, openFailure, tab.inputs.left.filename, tab.inputs.right.filename]);
  const { publishNavigator } = tab;
  useEffect(() => {
    publishNavigator({
      unit: 'ページ',
      items,
      activeId: openFailure ? null : `page:${shown}`,
      revision: `${leftCount}/${rightCount}/${openFailure ?? ''}`,
      note: openFailure ?? '全ページの自動比較は未実施です。ページを選んで見た目を確認できます。',
      goTo: (id) => {
        if (id.startsWith('page:')) setPage(Number(id.slice(5)));
      },
      changes: openFailure
        ? undefined
        : {
            unit: 'ページ',
            count,
            index: count > 0 ? shown - 1 : null,
            step: (direction) => setPage((p) => Math.min(Math.max(1, Math.min(Math.max(1, p), count) + (direction === 'next' ? 1 : -1)), Math.max(1, count))),
          },
    });
  }, [publishNavigator, items, shown, count, leftCount, rightCount, openFailure]);
  useEffect(() => () => publishNavigator(null), [publishNavigator]);

  const banner = left.status === 'open' && right.status === 'open' ? pageCountBanner(leftCount, rightCount) : null;
  return (
    <div className="ws-results-body doc-visual">
      {header}
      {banner ? (
        <p className="doc-banner" role="status">
          {banner}
        </p>
      ) : null}
      <div className="doc-pager">
        <button type="button" className="ws-button ws-button-small" disabled={shown <= 1} onClick={() => setPage(shown - 1)}>
          前のページ
        </button>
        <span aria-live="polite">
          {shown} / {count} ページ
        </span>
        <button type="button" className="ws-button ws-button-small" disabled={shown >= count} onClick={() => setPage(shown + 1)}>
          次のページ
        </button>
      </div>
      {leftImage?.status === 'done' && rightImage?.status === 'done' ? (
        // Both sides have the page: the two drawings go to the image comparison.
        <ImageComparison
          key={shown}
          left={{ source: leftImage.blob, name: `${tab.inputs.left.filename} (p.${shown})` }}
          right={{ source: rightImage.blob, name: `${tab.inputs.right.filename} (p.${shown})` }}
          active={active}
        />
      ) : (
        <div className="doc-pages">
          <PagePane which="left" name={tab.inputs.left.filename} side={left} page={shown} image={leftImage} />
          <PagePane which="right" name={tab.inputs.right.filename} side={right} page={shown} image={rightImage} />
        </div>
      )}
    </div>
  );
}

export function PdfViewer(props: ViewerProps) {
  const [mode, setMode] = useState<Mode>('text');
  const header = (
    <>
      {props.header}
      <ModeBar mode={mode} onMode={setMode} />
    </>
  );
  if (mode === 'text') return <TextDiffViewer {...props} header={header} />;
  return (
    <div className="ws-results">
      <VisualPdfPages {...props} header={header} />
    </div>
  );
}

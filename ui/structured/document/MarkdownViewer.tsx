// A pair of Markdown files: the source diff, the two sides rendered with linked scrolling, or both.
import { useEffect, useLayoutEffect, useMemo, useRef, useState } from 'react';
import { TextDiffViewer } from '../../workspace/components/TextDiffViewer';
import type { ViewerProps } from '../../workspace/viewers';
import { EMPTY_MARKDOWN_MESSAGE, renderMarkdown } from './markdownRender';
import './document.css';

type Mode = 'source' | 'rendered' | 'split';

const MODES: { mode: Mode; label: string; tooltip: string; hint: string }[] = [
  { mode: 'source', label: 'ソース差分', tooltip: 'Markdown の生テキスト差分を表示', hint: '見出しや記法の変更を、生テキスト差分として追えます。' },
  { mode: 'rendered', label: 'レンダリング', tooltip: 'Markdown を描画した見た目を左右で比較', hint: 'リンク、表、コードブロックを描画後の見た目で比較できます。' },
  { mode: 'split', label: '両方', tooltip: 'ソース差分とレンダリング後の見た目を上下に並べて確認', hint: '見た目とソースを行き来せずに、その場で確認できます。' },
];

function Toolbar({ mode, onMode, mermaid, onMermaid }: { mode: Mode; onMode: (m: Mode) => void; mermaid: boolean; onMermaid: (on: boolean) => void }) {
  const current = MODES.find((m) => m.mode === mode)!;
  return (
    <div className="doc-modebar">
      <span className="doc-badge">Markdown</span>
      <span className="doc-badge" title="生 HTML を無効化、外部画像をブロック、mermaid は手動で有効化">
        安全表示
      </span>
      <div role="radiogroup" aria-label="表示モード" className="doc-modes">
        {MODES.map((m) => (
          <button key={m.mode} type="button" role="radio" aria-checked={m.mode === mode} title={m.tooltip} className="ws-button ws-button-small" onClick={() => onMode(m.mode)}>
            {m.label}
          </button>
        ))}
      </div>
      {mode !== 'source' ? (
        <label className="ws-toggle" title="Mermaid を有効化（外部 chunk を読み込み）">
          <input type="checkbox" checked={mermaid} onChange={(event) => onMermaid(event.currentTarget.checked)} />
          Mermaid を有効化
        </label>
      ) : null}
      <span className="ws-muted doc-hint">{current.hint}</span>
    </div>
  );
}

/** Draws the Mermaid blocks of a pane; the library arrives from the embedded assets on first use. */
async function drawDiagrams(pane: HTMLElement): Promise<void> {
  const blocks = [...pane.querySelectorAll<HTMLElement>('pre > code.language-mermaid')];
  if (blocks.length === 0) return;
  const { default: mermaid } = await import('mermaid');
  mermaid.initialize({ startOnLoad: false, securityLevel: 'strict' });
  for (const [i, code] of blocks.entries()) {
    const holder = document.createElement('div');
    holder.className = 'md-diagram';
    try {
      const { svg } = await mermaid.render(`md-diagram-${Date.now()}-${i}`, code.textContent ?? '');
      holder.innerHTML = svg;
      code.parentElement?.replaceWith(holder);
    } catch {
      // A diagram that does not parse stays as its code.
    }
  }
}

function RenderedPane({ label, name, source, mermaid, paneRef, onScroll }: { label: string; name: string; source: string; mermaid: boolean; paneRef: React.RefObject<HTMLDivElement | null>; onScroll: () => void }) {
  const html = useMemo(() => renderMarkdown(source, { mermaid, pageAddress: document.baseURI }), [source, mermaid]);
  useEffect(() => {
    const pane = paneRef.current;
    if (pane && mermaid) void drawDiagrams(pane);
  }, [html, mermaid, paneRef]);
  return (
    <section className="doc-page-pane" aria-label={`${label}: ${name}`}>
      <header className="doc-pane-header">
        {label} <span className="ws-muted">{name}</span>
      </header>
      <div className="doc-page-body md-body" ref={paneRef} onScroll={onScroll}>
        {html === null ? <p className="ws-muted">{EMPTY_MARKDOWN_MESSAGE}</p> : <div dangerouslySetInnerHTML={{ __html: html }} />}
      </div>
    </section>
  );
}

function RenderedComparison({ tab, mermaid }: Pick<ViewerProps, 'tab'> & { mermaid: boolean }) {
  const left = useRef<HTMLDivElement>(null);
  const right = useRef<HTMLDivElement>(null);
  const echo = useRef<'left' | 'right' | null>(null);
  const { left: leftInput, right: rightInput } = tab.inputs;
  // Back to the top whenever a side's content or name changes.
  useLayoutEffect(() => {
    for (const pane of [left.current, right.current]) pane?.scrollTo(0, 0);
  }, [leftInput.content, leftInput.filename, rightInput.content, rightInput.filename]);
  const follow = (from: 'left' | 'right') => () => {
    if (echo.current === from) return;
    const source = from === 'left' ? left.current : right.current;
    const target = from === 'left' ? right.current : left.current;
    if (!source || !target) return;
    const scrollable = source.scrollHeight - source.clientHeight;
    const fraction = scrollable > 0 ? source.scrollTop / scrollable : 0;
    // The other pane's own scroll event is ignored for one frame, so the two do not echo.
    echo.current = from === 'left' ? 'right' : 'left';
    target.scrollTop = fraction * (target.scrollHeight - target.clientHeight);
    target.scrollLeft = source.scrollLeft;
    requestAnimationFrame(() => {
      echo.current = null;
    });
  };
  return (
    <div className="doc-pages md-pages">
      <RenderedPane label="左" name={leftInput.filename} source={leftInput.content} mermaid={mermaid} paneRef={left} onScroll={follow('left')} />
      <RenderedPane label="右" name={rightInput.filename} source={rightInput.content} mermaid={mermaid} paneRef={right} onScroll={follow('right')} />
    </div>
  );
}

export function MarkdownViewer(props: ViewerProps) {
  const [mode, setMode] = useState<Mode>('source');
  const [mermaid, setMermaid] = useState(false);
  const header = (
    <>
      {props.header}
      <Toolbar mode={mode} onMode={setMode} mermaid={mermaid} onMermaid={setMermaid} />
    </>
  );
  if (mode === 'source') return <TextDiffViewer {...props} header={header} />;
  if (mode === 'rendered') {
    return (
      <div className="ws-results">
        <div className="ws-results-body doc-visual">
          {header}
          <RenderedComparison tab={props.tab} mermaid={mermaid} />
        </div>
      </div>
    );
  }
  return (
    <div className="ws-results md-split">
      <section className="md-split-section" aria-label="ソース差分">
        <TextDiffViewer {...props} header={header} />
      </section>
      <section className="md-split-section doc-visual" aria-label="レンダリング比較">
        <h2 className="md-split-title">レンダリング比較</h2>
        <RenderedComparison tab={props.tab} mermaid={mermaid} />
      </section>
    </div>
  );
}

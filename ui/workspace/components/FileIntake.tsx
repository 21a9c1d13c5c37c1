// One side's intake: the large slot of the intake panel, the compact pill of the results header, or a drop zone.
import { useEffect, useMemo, useRef, useState, type ClipboardEvent, type DragEvent } from 'react';
import { countLines, editingNeedsConfirmation, inputSize, showsFileCard } from '../intake/fileCard';
import { INTAKE_FORMATS, intakeFormatOf, isEditableText, isPatchContent, isPresent, KIND_LABELS, kindOf } from '../intake/kinds';
import { formatSize } from '../intake/sizeCheck';
import { textAreaValue, withLineBreaksOf } from '../intake/workspaceActions';
import { fileOf, SIDE_LABELS, type InputRecord, type Side } from '../model/workspaceRecord';
import { registerPicker, type WorkspaceStore } from '../store/workspaceStore';
import { EncodingBadge } from './EncodingBadge';
import { useTabRuntime, useWorkspace } from './hooks';

/** Says what the button does without the engine's name: very large files are compared without loading them into the window. */
export const NATIVE_BUTTON_TOOLTIP = 'とても大きなファイルを、ウィンドウに読み込まずに比較します';

export type IntakeAppearance = 'slot' | 'pill' | 'dropzone';

interface FileIntakeProps {
  store: WorkspaceStore;
  tabId: string;
  side: Side;
  appearance: IntakeAppearance;
}

/**
 * A large text file in its slot: what it is, without putting it into the text area.
 * 編集する loads it there; above the comfort size it first says how large it is.
 */
function TextFileCard({ store, tabId, side, input }: { store: WorkspaceStore; tabId: string; side: Side; input: InputRecord }) {
  const [asking, setAsking] = useState(false);
  const lines = useMemo(() => countLines(input.content), [input.content]);
  const label = SIDE_LABELS[side];
  const size = formatSize(inputSize(input) ?? input.content.length);
  const lineText = `${lines.toLocaleString('en-US')} 行`;
  const open = () => store.openInEditor(side, tabId);
  return (
    <div className="ws-file-card ws-text-file-card" data-side={side} role="group" aria-label={`${label}: ${input.filename}`}>
      <div className="ws-file-card-name">{input.filename}</div>
      <p className="ws-file-card-facts">
        <span>{size}</span>
        <EncodingBadge store={store} tabId={tabId} side={side} input={input} />
        <span>{lineText}</span>
      </p>
      <p className="ws-muted">大きなファイルのため、編集欄に読み込まずに比較します。</p>
      {asking ? (
        <div className="ws-file-card-confirm" role="alert">
          <p>
            {size}（{lineText}）のテキストを編集欄に読み込みます。読み込みや入力に時間がかかることがあります。
          </p>
          <p className="ws-file-card-actions">
            <button type="button" className="ws-button ws-button-small ws-button-primary" onClick={open}>
              読み込む
            </button>
            <button type="button" className="ws-button ws-button-small" onClick={() => setAsking(false)}>
              やめる
            </button>
          </p>
        </div>
      ) : (
        <p className="ws-file-card-actions">
          <button type="button" className="ws-button ws-button-small" onClick={() => (editingNeedsConfirmation(input) ? setAsking(true) : open())}>
            編集する
          </button>
        </p>
      )}
    </div>
  );
}

function filesOf(list: FileList | null | undefined): File[] {
  return list ? Array.from(list) : [];
}

export function FileIntake({ store, tabId, side, appearance }: FileIntakeProps) {
  const { tabSet } = useWorkspace(store);
  const runtime = useTabRuntime(store, tabId);
  const workspace = tabSet.tabs.find((t) => t.id === tabId)?.workspace;
  const inputRef = useRef<HTMLInputElement>(null);
  const [dragging, setDragging] = useState(false);
  // The value as the text area holds it: with CR LF given, React would write the whole text back on every render.
  // Only the slot has a text area; a pill is drawn with every result, and the look for CR took
  // tens of milliseconds on a large pair.
  const content = workspace ? fileOf(workspace, side).content : '';
  const shown = useMemo(() => (appearance === 'slot' ? textAreaValue(content) : ''), [appearance, content]);

  useEffect(() => {
    if (appearance !== 'slot') return;
    return registerPicker(store, tabId, side, {
      openFilePicker: () => inputRef.current?.click(),
      openNativePicker: () => void store.pickNative(side, tabId),
    });
  }, [store, tabId, side, appearance]);

  if (!workspace) return null;
  const input = fileOf(workspace, side);
  const label = SIDE_LABELS[side];
  const busy = runtime.busy[side];
  const format = INTAKE_FORMATS[intakeFormatOf(workspace)];

  const take = (files: File[]) => {
    if (files.length > 0) void store.intakeFiles(side, files, {}, tabId);
  };
  const onDrop = (event: DragEvent) => {
    event.preventDefault();
    setDragging(false);
    take(filesOf(event.dataTransfer?.files));
  };
  const onDragOver = (event: DragEvent) => {
    if (!Array.from(event.dataTransfer?.types ?? []).includes('Files')) return;
    event.preventDefault();
    if (!dragging) setDragging(true);
  };
  const dropProps = { onDrop, onDragOver, onDragLeave: () => setDragging(false), 'data-dragging': dragging ? 'true' : 'false' };

  const picker = (
    <input
      ref={inputRef}
      type="file"
      multiple
      hidden
      accept={format.accept || undefined}
      aria-label={`${label}のファイルを選択`}
      data-testid={`file-input-${side}`}
      onChange={(event) => {
        const files = filesOf(event.currentTarget.files);
        event.currentTarget.value = '';
        take(files);
      }}
    />
  );

  if (appearance === 'pill') {
    return (
      <div className="ws-pill" data-side={side} {...dropProps}>
        <button type="button" className="ws-pill-button" onClick={() => inputRef.current?.click()} title={`${label}のファイルを選び直す`}>
          <span className="ws-pill-label">{label}</span>
          <span className="ws-pill-name">{input.filename || '—'}</span>
        </button>
        {picker}
      </div>
    );
  }

  if (appearance === 'dropzone') {
    return (
      <div className="ws-dropzone" data-side={side} {...dropProps}>
        <button type="button" className="ws-link-button" onClick={() => inputRef.current?.click()}>
          {label}のファイルをドロップ
        </button>
        {picker}
      </div>
    );
  }

  const editable = isEditableText(input);
  const card = showsFileCard(input);
  const onPaste = (event: ClipboardEvent) => {
    const files = filesOf(event.clipboardData?.files);
    if (files.length === 0) {
      // A patch pasted into an empty area goes to the patch viewer without passing through the text area.
      const text = event.clipboardData?.getData('text/plain') ?? '';
      const other = side === 'left' ? workspace.rightFile : workspace.leftFile;
      if (editable && input.content === '' && !isPresent(other) && isPatchContent(text)) {
        event.preventDefault();
        store.pasteText(side, text, tabId);
      }
      return;
    }
    event.preventDefault();
    take(files);
  };

  return (
    <section className="ws-slot" data-side={side} aria-label={label} onPaste={onPaste} {...dropProps}>
      <header className="ws-slot-header">
        <span className="ws-slot-label">{label}</span>
        {card ? null : <EncodingBadge store={store} tabId={tabId} side={side} input={input} />}
        <button type="button" className="ws-button ws-button-small" onClick={() => inputRef.current?.click()}>
          ファイルを開く
        </button>
        {picker}
      </header>
      <div className="ws-slot-body">
        {card ? (
          <TextFileCard store={store} tabId={tabId} side={side} input={input} />
        ) : editable ? (
          <textarea
            className="ws-textarea"
            data-side={side}
            aria-label={`${label}のテキスト`}
            placeholder={`ここに${label}のテキストを貼り付け\nまたは、ファイルをドロップ`}
            spellCheck={false}
            value={shown}
            onChange={(event) => store.changeInputText(side, withLineBreaksOf(input.content, event.currentTarget.value), tabId)}
            onCompositionStart={() => store.setComposing(tabId, true)}
            onCompositionEnd={() => store.setComposing(tabId, false)}
          />
        ) : (
          <div className="ws-file-card" data-side={side} tabIndex={0} aria-label={`${label}: ${input.filename}`}>
            <div className="ws-file-card-name">{input.filename}</div>
            {input.nativeSource ? (
              <p>ファイルは端末内の比較エンジンで処理します。</p>
            ) : (
              <>
                <p>{KIND_LABELS[kindOf(input)]}として読み込みました。比較すると対応する表示で開きます。</p>
                <p className="ws-muted">別のファイルを置くと差し替えます</p>
              </>
            )}
            {input.sourceMetadata ? <p className="ws-muted">{formatSize(input.sourceMetadata.sizeBytes)}</p> : null}
          </div>
        )}
      </div>
      <footer className="ws-slot-footer">
        <span className="ws-slot-status" role="status">
          {busy ??
            (editable && isPresent(input) ? `${input.content.length.toLocaleString('en-US')} 文字` : '')}
          {!busy && editable && input.edited ? <span className="ws-edited">編集済みのテキスト · 元ファイルは変更されません</span> : null}
        </span>
        <span className="ws-slot-actions">
          {busy ? (
            <button type="button" className="ws-button ws-button-small" aria-label={`${label}の読み込みをキャンセル`} onClick={() => store.cancelRead(side, tabId)}>
              キャンセル
            </button>
          ) : null}
          <button type="button" className="ws-button ws-button-small ws-button-quiet" onClick={() => store.clearSide(side, tabId)} disabled={!isPresent(input) && !busy}>
            クリア
          </button>
          {store.desktop ? (
            <button type="button" className="ws-button ws-button-small ws-button-quiet" title={NATIVE_BUTTON_TOOLTIP} onClick={() => void store.pickNative(side, tabId)}>
              大容量テキスト
            </button>
          ) : null}
        </span>
      </footer>
    </section>
  );
}

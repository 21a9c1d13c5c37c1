// A multi-file patch: the file list pane and the selected file in the diff view.
import { Binary, Copy, FileMinus, FilePen, FilePlus, FileSymlink, type LucideIcon } from 'lucide-react';
import { useEffect, useLayoutEffect, useMemo, useRef, useState, type KeyboardEvent as ReactKeyboardEvent, type ReactNode } from 'react';
import { DiffView, type DiffViewOptions } from '../diff-view';
import { patchParseErrorText, STATUS_WORDS, type PatchFile, type PatchFileStatus, type PatchMailGroup, type PatchModel } from './patchModel';
import './git.css';

const STATUS_ICONS: Record<PatchFileStatus, LucideIcon> = {
  modified: FilePen,
  added: FilePlus,
  deleted: FileMinus,
  renamed: FileSymlink,
  copied: Copy,
  binary: Binary,
};

export const NO_FILES_TITLE = 'パッチに読み取れる差分がありませんでした。';
export const NO_FILES_HINT = 'unified diff 形式の .patch / .diff（「@@ -1,4 +1,5 @@」のような行を含むもの）に対応しています。';

export interface PatchViewProps {
  model: PatchModel;
  title: string;
  options: DiffViewOptions;
  onOptionsChange: (options: DiffViewOptions) => void;
  /** The selected file kept by the caller, so that it survives the patch being read again. */
  selectedId?: string | null;
  onSelect?: (id: string) => void;
}

/** The file with that id, else the one with the same paths (files above it came or went), else the first. */
export function selectedFile(files: readonly PatchFile[], id: string | null): PatchFile {
  if (id !== null) {
    const same = files.find((f) => f.id === id) ?? files.find((f) => f.id.slice(f.id.indexOf(':')) === id.slice(id.indexOf(':')));
    if (same) return same;
  }
  return files[0];
}

function FileCounts({ file }: { file: PatchFile }) {
  if (file.isBinary) return <span className="gp-file-counts">bin</span>;
  return (
    <span className="gp-file-counts">
      <span className="gp-added">+{file.added}</span> <span className="gp-removed">−{file.removed}</span>
    </span>
  );
}

/** A path whose folders give way first when it is cut, so that the file's own name stays readable. */
function FilePath({ path, className }: { path: string; className: string }) {
  const cut = path.lastIndexOf('/') + 1;
  return (
    <span className={`gp-path ${className}`}>
      {cut > 0 ? <span className="gp-path-dir">{path.slice(0, cut)}</span> : null}
      <span className="gp-path-name">{path.slice(cut)}</span>
    </span>
  );
}

/** What the rows do not show: similarity of a rename or copy, and a change of the file's mode. */
export function fileNotes(file: PatchFile): string[] {
  const notes: string[] = [];
  if (file.similarity !== undefined) notes.push(`類似度 ${file.similarity}%`);
  if (file.oldMode !== undefined && file.newMode !== undefined && file.oldMode !== file.newMode) notes.push(`モード ${file.oldMode} → ${file.newMode}`);
  else if (file.status === 'added' && file.newMode !== undefined && file.newMode !== '100644') notes.push(`モード ${file.newMode}`);
  return notes;
}

function CombinedNotice({ file }: { file: PatchFile }) {
  return (
    <div className="ws-notice" role="status">
      <p className="ws-notice-title">{file.displayPath} はマージコミットの結合差分（diff --cc）です。</p>
      <p className="ws-notice-description">
        結合差分は複数の親との差分を重ねたもののため、この画面では表示できません。親ごとの差分は、親と結果の 2 つのリビジョンを範囲で指定して表示してください。
      </p>
    </div>
  );
}

function BinaryNotice({ file }: { file: PatchFile }) {
  return (
    <div className="ws-notice" role="status">
      <p className="ws-notice-title">{file.displayPath} はバイナリファイルです。</p>
      <p className="ws-notice-description">パッチには変更後の内容が含まれていないため、差分を表示できません。</p>
    </div>
  );
}

export function PatchNoFiles({ detail }: { detail?: ReactNode }) {
  return (
    <div className="ws-notice" role="status">
      <p className="ws-notice-title">{NO_FILES_TITLE}</p>
      <p className="ws-notice-description">{NO_FILES_HINT}</p>
      {detail}
    </div>
  );
}

/** Heights of the list's rows in pixels; fixed, so that the list can draw only what is in view. */
export const FILE_ROW_HEIGHT = 26;
export const MAIL_ROW_HEIGHT = 44;
/** Rows drawn above and below the visible ones, so that a quick scroll does not show blanks. */
const LIST_OVERSCAN_ROWS = 12;

type ListItem = { kind: 'file'; file: number } | { kind: 'mail'; mail: number };

/** The list's rows: files in order, each mail's header before its first file. */
interface ListLayout {
  count: number;
  itemAt(index: number): ListItem;
  top(index: number): number;
  height: number;
  /** First row whose bottom is below `y`. */
  indexAt(y: number): number;
  rowOfFile(file: number): number;
}

function listLayout(files: number, mails: readonly PatchMailGroup[] | undefined): ListLayout {
  const grouped = (mails ?? []).filter((m) => m.fileCount > 0);
  if (grouped.length === 0) {
    return {
      count: files,
      itemAt: (index) => ({ kind: 'file', file: index }),
      top: (index) => index * FILE_ROW_HEIGHT,
      height: files * FILE_ROW_HEIGHT,
      indexAt: (y) => Math.max(0, Math.min(files - 1, Math.floor(y / FILE_ROW_HEIGHT))),
      rowOfFile: (file) => file,
    };
  }
  const items: ListItem[] = [];
  const tops: number[] = [];
  const rowOf: number[] = new Array(files);
  let y = 0;
  let next = 0;
  const pushFile = (file: number) => {
    rowOf[file] = items.length;
    items.push({ kind: 'file', file });
    tops.push(y);
    y += FILE_ROW_HEIGHT;
  };
  grouped.forEach((mail) => {
    while (next < mail.firstFile) pushFile(next++);
    items.push({ kind: 'mail', mail: (mails ?? []).indexOf(mail) });
    tops.push(y);
    y += MAIL_ROW_HEIGHT;
    for (; next < mail.firstFile + mail.fileCount; next++) pushFile(next);
  });
  while (next < files) pushFile(next++);
  return {
    count: items.length,
    itemAt: (index) => items[index],
    top: (index) => tops[index],
    height: y,
    indexAt: (at) => {
      let lo = 0;
      let hi = items.length - 1;
      while (lo < hi) {
        const mid = (lo + hi + 1) >> 1;
        if (tops[mid] <= at) lo = mid;
        else hi = mid - 1;
      }
      return lo;
    },
    rowOfFile: (file) => rowOf[file],
  };
}

function MailHeading({ mail }: { mail: PatchMailGroup }) {
  return (
    <div className="gp-mail" title={[mail.subject, mail.author, mail.date, mail.message].filter(Boolean).join('\n')}>
      <span className="gp-mail-subject">{mail.subject || '（件名なし）'}</span>
      <span className="gp-mail-author">
        {mail.author}
        {mail.date ? ` · ${mail.date}` : ''}
      </span>
    </div>
  );
}

function FileButton({ file, current, index, onSelect }: { file: PatchFile; current: boolean; index: number; onSelect: (index: number) => void }) {
  const Icon = STATUS_ICONS[file.status];
  const word = STATUS_WORDS[file.status];
  return (
    <button
      type="button"
      className="gp-file"
      data-status={file.status}
      data-index={index}
      aria-current={current ? 'true' : undefined}
      title={`${word}: ${file.displayPath}`}
      onClick={() => onSelect(index)}
    >
      <Icon className="gp-file-icon" size={14} aria-label={word} role="img" />
      <FilePath className="gp-file-path" path={file.displayPath} />
      <FileCounts file={file} />
    </button>
  );
}

/** The file list, drawing only the rows in view: a patch may hold 100,000 files. */
function FileList({ model, selectedIndex, onSelect }: { model: PatchModel; selectedIndex: number; onSelect: (index: number) => void }) {
  const layout = useMemo(() => listLayout(model.files.length, model.mails), [model]);
  const ref = useRef<HTMLDivElement>(null);
  const [view, setView] = useState({ top: 0, height: 600 });
  const focusAfterMove = useRef(false);
  useLayoutEffect(() => {
    const el = ref.current;
    if (!el) return;
    const measure = () => setView({ top: el.scrollTop, height: el.clientHeight || 600 });
    measure();
    if (typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(measure);
    observer.observe(el);
    return () => observer.disconnect();
  }, []);
  useLayoutEffect(() => {
    if (!focusAfterMove.current) return;
    focusAfterMove.current = false;
    ref.current?.querySelector<HTMLElement>(`.gp-file[data-index="${selectedIndex}"]`)?.focus();
  }, [selectedIndex, view]);

  const first = layout.count === 0 ? 0 : Math.max(0, layout.indexAt(view.top) - LIST_OVERSCAN_ROWS);
  const last = layout.count === 0 ? -1 : Math.min(layout.count - 1, layout.indexAt(view.top + view.height) + LIST_OVERSCAN_ROWS);
  const rows: ReactNode[] = [];
  for (let i = first; i <= last; i++) {
    const item = layout.itemAt(i);
    const style = { top: layout.top(i), height: item.kind === 'mail' ? MAIL_ROW_HEIGHT : FILE_ROW_HEIGHT };
    rows.push(
      <li key={item.kind === 'mail' ? `m${item.mail}` : model.files[item.file].id} className="gp-list-row" style={style}>
        {item.kind === 'mail' ? (
          <MailHeading mail={model.mails![item.mail]} />
        ) : (
          <FileButton file={model.files[item.file]} index={item.file} current={item.file === selectedIndex} onSelect={onSelect} />
        )}
      </li>,
    );
  }

  // Arrow keys move through every file, also those not drawn yet.
  const onKeyDown = (event: ReactKeyboardEvent) => {
    const step = event.key === 'ArrowDown' ? 1 : event.key === 'ArrowUp' ? -1 : 0;
    const to = event.key === 'Home' ? 0 : event.key === 'End' ? model.files.length - 1 : selectedIndex + step;
    if ((step === 0 && event.key !== 'Home' && event.key !== 'End') || to < 0 || to >= model.files.length) return;
    event.preventDefault();
    const el = ref.current;
    if (el) {
      const row = layout.rowOfFile(to);
      const top = layout.top(row);
      if (top < el.scrollTop) el.scrollTop = top;
      else if (top + FILE_ROW_HEIGHT > el.scrollTop + el.clientHeight) el.scrollTop = top + FILE_ROW_HEIGHT - el.clientHeight;
      setView({ top: el.scrollTop, height: el.clientHeight || 600 });
    }
    focusAfterMove.current = true;
    onSelect(to);
  };

  return (
    <div ref={ref} className="gp-file-list" onScroll={(event) => setView({ top: event.currentTarget.scrollTop, height: event.currentTarget.clientHeight || 600 })} onKeyDown={onKeyDown}>
      <ul className="gp-list-canvas" style={{ height: layout.height }}>
        {rows}
      </ul>
    </div>
  );
}

export function PatchReadingNotice({ percent, files }: { percent: number; files: number }) {
  // The page is idle while the worker reads: the number format the results use is made now, as
  // its first use costs some 20 ms that would otherwise add to drawing the results.
  useEffect(() => {
    const timer = setTimeout(() => void (0).toLocaleString('ja-JP'), 0);
    return () => clearTimeout(timer);
  }, []);
  return (
    <div className="ws-notice" role="status" aria-busy="true">
      <p className="ws-notice-title">パッチを読み込み中… {percent}%</p>
      <p className="ws-notice-description">{/* A plain number: the first number format of the page costs tens of milliseconds. */}
        {files > 0 ? `${files} ファイルを読み取りました。` : '大きなパッチは画面を止めずに読み込みます。'}</p>
      <progress className="gp-progress" max={100} value={percent} aria-label="パッチの読み込み" />
    </div>
  );
}

export function PatchView({ model, title, options, onOptionsChange, selectedId: givenId, onSelect }: PatchViewProps) {
  const [ownId, setOwnId] = useState<string | null>(null);
  const selectedId = givenId !== undefined ? givenId : ownId;
  const setSelectedId = (id: string) => {
    setOwnId(id);
    onSelect?.(id);
  };
  if (model.files.length === 0) {
    return <PatchNoFiles detail={model.parseError ? <p className="ws-muted">{patchParseErrorText(model.parseError)}</p> : null} />;
  }
  const selected = selectedFile(model.files, selectedId);
  // A cover letter holds no file and is not counted.
  const patchCount = (model.mails ?? []).filter((m) => m.fileCount > 0).length;
  const selectedIndex = model.files.indexOf(selected);
  const notes = fileNotes(selected);
  return (
    <div className="gp-patch">
      <nav className="gp-files" aria-label={`${title} のファイル`}>
        <div className="gp-files-header">
          <h2 className="gp-files-title" title={title}>
            {title}
          </h2>
          <p className="gp-files-totals">
            <span>{model.totals.files} ファイル</span>{' '}
            <span className="gp-added">+{model.totals.added}</span> <span className="gp-removed">−{model.totals.removed}</span>
            {patchCount > 1 ? <span className="gp-files-mails"> · {patchCount} 件のパッチ</span> : null}
          </p>
        </div>
        <FileList model={model} selectedIndex={selectedIndex} onSelect={(index) => setSelectedId(model.files[index].id)} />
      </nav>
      <section className="gp-file-view" aria-label={selected.displayPath}>
        {selected.combined ? (
          <CombinedNotice file={selected} />
        ) : selected.isBinary ? (
          <BinaryNotice file={selected} />
        ) : (
          <DiffView
            key={selected.id}
            result={selected.diff}
            options={options}
            onOptionsChange={onOptionsChange}
            header={
              <span className="gp-file-heading" title={[selected.displayPath, ...notes].join(' · ')}>
                <FilePath className="gp-heading-path" path={selected.displayPath} />
                {notes.length > 0 ? <span className="gp-file-notes">{notes.join(' · ')}</span> : null}
              </span>
            }
            ariaLabel={`${selected.displayPath} の差分`}
          />
        )}
      </section>
    </div>
  );
}

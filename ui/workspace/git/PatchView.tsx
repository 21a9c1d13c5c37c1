// A multi-file patch: the file list pane and the selected file in the diff view.
import { Binary, Copy, FileMinus, FilePen, FilePlus, FileSymlink, type LucideIcon } from 'lucide-react';
import { useState, type ReactNode } from 'react';
import { DiffView, type DiffViewOptions } from '../diff-view';
import { patchParseErrorText, STATUS_WORDS, type PatchFile, type PatchFileStatus, type PatchModel } from './patchModel';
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
  return (
    <div className="gp-patch">
      <nav className="gp-files" aria-label={`${title} のファイル`}>
        <div className="gp-files-header">
          <h2 className="gp-files-title" title={title}>
            {title}
          </h2>
          <p className="gp-files-totals">
            <span>{model.totals.files} ファイル</span> <span className="gp-added">+{model.totals.added}</span>{' '}
            <span className="gp-removed">−{model.totals.removed}</span>
          </p>
        </div>
        <ul className="gp-file-list">
          {model.files.map((file) => {
            const Icon = STATUS_ICONS[file.status];
            const word = STATUS_WORDS[file.status];
            const current = file.id === selected.id;
            return (
              <li key={file.id}>
                <button
                  type="button"
                  className="gp-file"
                  data-status={file.status}
                  aria-current={current ? 'true' : undefined}
                  title={`${word}: ${file.displayPath}`}
                  onClick={() => setSelectedId(file.id)}
                >
                  <Icon className="gp-file-icon" size={14} aria-label={word} role="img" />
                  <FilePath className="gp-file-path" path={file.displayPath} />
                  <FileCounts file={file} />
                </button>
              </li>
            );
          })}
        </ul>
      </nav>
      <section className="gp-file-view" aria-label={selected.displayPath}>
        {selected.isBinary ? (
          <BinaryNotice file={selected} />
        ) : (
          <DiffView
            key={selected.id}
            result={selected.diff}
            options={options}
            onOptionsChange={onOptionsChange}
            header={
              <span className="gp-file-heading" title={selected.displayPath}>
                <FilePath className="gp-heading-path" path={selected.displayPath} />
              </span>
            }
            ariaLabel={`${selected.displayPath} の差分`}
          />
        )}
      </section>
    </div>
  );
}

// The read-only repository screen: open a repository, pick what to compare, see it as a patch.
import { FolderOpen, GitBranch, RefreshCw } from 'lucide-react';
import { useEffect, useId, useRef, useState, useSyncExternalStore } from 'react';
import { isDesktop } from '../../platform/bridge';
import type { DiffViewOptions } from '../diff-view';
import { desktopGitApi, type GitApi } from './gitApi';
import { PatchView } from './PatchView';
import { emptyPatchHint, patchTitle, repositoryName, RepositoryScreen, TARGET_BUTTONS, type RepositoryScreenState } from './repositoryScreen';
import './git.css';

export const DESKTOP_ONLY_MESSAGE = 'git リポジトリの読み込みはデスクトップ版でのみ利用できます';

export interface GitRepositoryScreenProps {
  options: DiffViewOptions;
  onOptionsChange: (options: DiffViewOptions) => void;
  /** False while the screen's tab is hidden: it then leaves window focus alone. */
  active?: boolean;
  api?: GitApi;
  desktop?: boolean;
}

function EmptyState({ state, onOpen }: { state: RepositoryScreenState; onOpen: () => void }) {
  return (
    <div className="gr-empty">
      <h2>git リポジトリを開く</h2>
      <p>リポジトリは読み取り専用で開きます。コミットやプッシュは行いません。</p>
      <button type="button" className="ws-button ws-button-primary gr-open" onClick={onOpen} disabled={state.opening}>
        <FolderOpen size={14} aria-hidden="true" /> フォルダを選択
      </button>
      {state.error ? (
        <p className="gr-error gr-message" role="alert">
          {state.error}
        </p>
      ) : null}
    </div>
  );
}

function Toolbar({ state, screen }: { state: RepositoryScreenState; screen: RepositoryScreen }) {
  const repository = state.repository!;
  const { target, commits } = state;
  return (
    <div className="gr-toolbar">
      <span className="gr-repo-name" title={repository.path}>
        {repositoryName(repository.path)}
      </span>
      {repository.branch !== null ? (
        <span className="gr-branch">
          <GitBranch size={12} aria-hidden="true" />
          {repository.branch}
        </span>
      ) : null}
      <span className="gr-targets-label" id="gr-targets-label" aria-hidden="true">
        比較対象
      </span>
      <div className="gr-targets" role="group" aria-label="比較対象">
        {TARGET_BUTTONS.map((button) => (
          <button
            key={button.kind}
            type="button"
            className="gr-target"
            data-target={button.kind}
            aria-pressed={target.kind === button.kind}
            title={button.hint}
            onClick={() => void screen.selectTarget({ kind: button.kind })}
          >
            {button.label}
          </button>
        ))}
      </div>
      {commits.length > 0 ? (
        <select
          className="gr-commit-select"
          aria-label="コミットを選択…"
          value={target.kind === 'commit' ? target.sha : ''}
          onChange={(event) => {
            const sha = event.currentTarget.value;
            if (sha) void screen.selectTarget({ kind: 'commit', sha });
          }}
        >
          <option value="" disabled>
            コミットを選択…
          </option>
          {commits.map((commit) => (
            <option key={commit.sha} value={commit.sha}>
              {commit.shortSha} {commit.subject}
            </option>
          ))}
        </select>
      ) : null}
      {/* Without a commit there is no revision to name. */}
      {commits.length > 0 ? <RangeForm state={state} screen={screen} /> : null}
      <span className="gr-toolbar-end">
        {/* Not disabled while loading: a disabled button drops the keyboard focus. A second press just reads again. */}
        <button type="button" className="ws-button ws-button-small gr-reload" onClick={() => void screen.reload()}>
          <RefreshCw size={12} aria-hidden="true" /> 差分を読み直す
        </button>
        <button type="button" className="ws-button ws-button-small gr-other" onClick={() => void screen.open()} disabled={state.opening}>
          別のリポジトリ
        </button>
      </span>
    </div>
  );
}

/** The range target: two revisions, each a commit of the list or anything git understands (a branch, a tag, HEAD~2). */
function RangeForm({ state, screen }: { state: RepositoryScreenState; screen: RepositoryScreen }) {
  const shown = state.target.kind === 'range' ? state.target : null;
  const [from, setFrom] = useState(shown?.from ?? '');
  const [to, setTo] = useState(shown?.to ?? '');
  const listId = useId();
  const filled = from.trim() !== '' && to.trim() !== '';
  return (
    <form
      className="gr-range"
      role="group"
      aria-label="範囲（2 つのリビジョン）"
      data-active={shown ? 'true' : 'false'}
      onSubmit={(event) => {
        event.preventDefault();
        if (filled) void screen.selectTarget({ kind: 'range', from: from.trim(), to: to.trim() });
      }}
    >
      <input className="gr-range-input" aria-label="比較元のリビジョン" placeholder="比較元（例: main）" list={listId} value={from} onChange={(e) => setFrom(e.currentTarget.value)} />
      <span aria-hidden="true">…</span>
      <input className="gr-range-input" aria-label="比較先のリビジョン" placeholder="比較先（例: HEAD）" list={listId} value={to} onChange={(e) => setTo(e.currentTarget.value)} />
      <datalist id={listId}>
        {state.commits.map((commit) => (
          <option key={commit.sha} value={commit.shortSha}>
            {commit.subject}
          </option>
        ))}
      </datalist>
      <button type="submit" className="ws-button ws-button-small gr-range-show" disabled={!filled} aria-pressed={shown ? 'true' : 'false'} title="2 つのリビジョンの差分（git diff 比較元 比較先）">
        範囲を表示
      </button>
    </form>
  );
}

function Body({
  state,
  options,
  onOptionsChange,
  selectedId,
  onSelect,
}: { state: RepositoryScreenState; selectedId: string | null; onSelect: (id: string) => void } & Pick<GitRepositoryScreenProps, 'options' | 'onOptionsChange'>) {
  if (state.error) {
    return (
      <div className="ws-notice ws-notice-error" role="alert">
        <p className="ws-notice-title gr-message">{state.error}</p>
      </div>
    );
  }
  // A reload keeps the shown patch, so that coming back to the window leaves the user where they were.
  if (!state.patch) {
    return (
      <div className="ws-notice" role="status" aria-busy="true">
        <p className="ws-notice-title">差分を読み込み中…</p>
      </div>
    );
  }
  if (state.patch.files.length === 0) {
    return (
      <div className="ws-notice" role="status">
        <p className="ws-notice-title">差分はありません。</p>
        <p className="ws-notice-description">{emptyPatchHint(state.target)}</p>
      </div>
    );
  }
  return (
    <PatchView
      model={state.patch}
      title={patchTitle(state.target, state.commits)}
      options={options}
      onOptionsChange={onOptionsChange}
      selectedId={selectedId}
      onSelect={onSelect}
    />
  );
}

export function GitRepositoryScreen({ options, onOptionsChange, active = true, api = desktopGitApi, desktop = isDesktop() }: GitRepositoryScreenProps) {
  const [screen] = useState(() => new RepositoryScreen(api));
  const state = useSyncExternalStore(screen.subscribe, screen.getState);
  // Held here: the patch view is replaced by the loading notice while another target loads.
  const [selectedId, setSelectedId] = useState<string | null>(null);
  useEffect(() => {
    if (!active) return;
    const onFocus = () => void screen.reload();
    window.addEventListener('focus', onFocus);
    return () => window.removeEventListener('focus', onFocus);
  }, [screen, active]);

  // The button that opened the repository is gone or was disabled while the dialog was open:
  // the focus goes to the target buttons, or back to that button, instead of the page.
  const rootRef = useRef<HTMLDivElement>(null);
  const hasRepository = state.repository !== null;
  useEffect(() => {
    if (state.opening || !active) return;
    if (document.activeElement !== null && document.activeElement !== document.body) return;
    rootRef.current?.querySelector<HTMLElement>(hasRepository ? '.gr-target[aria-pressed="true"]' : '.gr-open')?.focus();
  }, [state.opening, hasRepository, active]);

  if (!desktop) {
    return (
      <div className="ws-notice" role="status">
        <p className="ws-notice-title">{DESKTOP_ONLY_MESSAGE}</p>
      </div>
    );
  }
  return (
    <div ref={rootRef} className="gr-screen" data-loading={state.loading ? 'true' : 'false'}>
      {state.repository ? (
        <>
          <Toolbar state={state} screen={screen} />
          <div className="gr-body">
            <Body state={state} options={options} onOptionsChange={onOptionsChange} selectedId={selectedId} onSelect={setSelectedId} />
          </div>
        </>
      ) : (
        <EmptyState state={state} onOpen={() => void screen.open()} />
      )}
    </div>
  );
}

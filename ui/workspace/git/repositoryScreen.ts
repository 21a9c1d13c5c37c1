// State of one repository screen, apart from its components: opening, the
// current target, the commit list and the loaded patch. Answers that arrive
// after a newer request are dropped.
import type { CommitEntry, DiffTarget, GitApi, RepositoryInfo } from './gitApi';
import type { PatchModel } from './patchModel';
import { readPatchModel, type PatchReader } from './patchReading';

export type TargetKind = DiffTarget['kind'];

export const TARGET_BUTTONS: readonly { kind: 'unstaged' | 'staged' | 'working'; label: string; hint: string }[] = [
  { kind: 'unstaged', label: '未ステージ', hint: '作業ツリーとインデックスの差分（git diff）' },
  { kind: 'staged', label: 'ステージ済み', hint: 'インデックスと HEAD の差分（git diff --staged）' },
  { kind: 'working', label: '未コミット全体', hint: 'HEAD からの全変更（git diff HEAD）' },
];

export interface RepositoryScreenState {
  repository: RepositoryInfo | null;
  target: DiffTarget;
  commits: CommitEntry[];
  patch: PatchModel | null;
  loading: boolean;
  /** Opening in progress: the folder dialog or the first reads. */
  opening: boolean;
  error: string | null;
}

export const INITIAL_STATE: RepositoryScreenState = {
  repository: null,
  target: { kind: 'unstaged' },
  commits: [],
  patch: null,
  loading: false,
  opening: false,
  error: null,
};

export function errorMessage(error: unknown): string {
  if (error instanceof Error) return error.message;
  return typeof error === 'string' ? error : String(error);
}

export function patchTitle(target: DiffTarget, commits: readonly CommitEntry[]): string {
  switch (target.kind) {
    case 'unstaged':
      return '未ステージの変更';
    case 'staged':
      return 'ステージ済みの変更';
    case 'working':
      return '未コミットの変更';
    case 'commit': {
      const commit = commits.find((c) => c.sha === target.sha);
      return commit ? `${commit.shortSha} ${commit.subject}` : 'コミット';
    }
    case 'range':
      return `${target.from}...${target.to}`;
  }
}

export function emptyPatchHint(target: DiffTarget): string {
  if (target.kind === 'staged') return 'ステージされた変更がありません。';
  if (target.kind === 'commit') return 'このコミットは変更を含んでいません。';
  return '作業ツリーに変更がありません。';
}

/** The last component of a repository path, for the toolbar. */
export function repositoryName(path: string): string {
  const parts = path.split(/[\\/]+/).filter(Boolean);
  return parts.length ? parts[parts.length - 1] : path;
}

export class RepositoryScreen {
  private state: RepositoryScreenState = INITIAL_STATE;
  private readonly listeners = new Set<() => void>();
  private generation = 0;
  /** The patch being read, in the patch worker when it is large; a newer request cancels it. */
  private reading: PatchReader | null = null;

  constructor(
    private readonly api: GitApi,
    private readonly readPatch: (text: string) => PatchReader = readPatchModel,
  ) {}

  /** The patch of git's answer, or null when a newer request took over meanwhile. */
  private async patchOf(text: string, generation: number): Promise<PatchModel | null> {
    this.reading?.cancel();
    const reading = this.readPatch(text);
    this.reading = reading;
    const model = await reading.promise;
    if (this.reading === reading) this.reading = null;
    return generation === this.generation ? model : null;
  }

  getState = (): RepositoryScreenState => this.state;

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  private set(patch: Partial<RepositoryScreenState>) {
    this.state = { ...this.state, ...patch };
    for (const listener of this.listeners) listener();
  }

  /** Folder dialog, then the repository, its commits and the unstaged patch; cancelling changes nothing. */
  async open(): Promise<void> {
    if (this.state.opening) return;
    this.set({ opening: true });
    let path: string | null;
    try {
      path = await this.api.chooseFolder();
    } catch (error) {
      this.set({ opening: false, error: errorMessage(error) });
      return;
    }
    if (path === null) {
      this.set({ opening: false });
      return;
    }
    const generation = ++this.generation;
    const target: DiffTarget = { kind: 'unstaged' };
    try {
      const repository = await this.api.openRepository(path);
      if (generation !== this.generation) return;
      this.set({ repository, target, commits: [], patch: null, loading: true, error: null });
      const commits = repository.head === null ? [] : await this.api.log(repository.path);
      if (generation !== this.generation) return;
      this.set({ commits });
      const text = await this.api.diff(repository.path, target);
      if (generation !== this.generation) return;
      const patch = await this.patchOf(text, generation);
      if (patch === null) return;
      this.set({ patch, loading: false });
    } catch (error) {
      if (generation !== this.generation) return;
      this.set({ ...INITIAL_STATE, error: errorMessage(error) });
    } finally {
      if (this.state.opening) this.set({ opening: false });
    }
  }

  selectTarget(target: DiffTarget): Promise<void> {
    if (!this.state.repository) return Promise.resolve();
    // Another target's patch must not stay under this target's title while it loads.
    this.set({ target, patch: null });
    return this.load();
  }

  /** The current target's patch again, e.g. after the working tree changed; the shown patch stays until the new one arrives. */
  reload(): Promise<void> {
    if (!this.state.repository || this.state.opening) return Promise.resolve();
    return this.load();
  }

  private async load(): Promise<void> {
    const repository = this.state.repository;
    if (!repository) return;
    const generation = ++this.generation;
    const target = this.state.target;
    this.set({ loading: true, error: null });
    try {
      const text = await this.api.diff(repository.path, target);
      if (generation !== this.generation) return;
      const patch = await this.patchOf(text, generation);
      if (patch === null) return;
      this.set({ patch, loading: false });
    } catch (error) {
      if (generation !== this.generation) return;
      this.set({ patch: null, loading: false, error: errorMessage(error) });
    }
  }
}

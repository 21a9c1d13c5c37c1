// The repository screen's calls into the desktop backend, with the answers checked.
import { z } from 'zod';
import { invoke } from '../../platform/bridge';

export const FOLDER_DIALOG_TITLE = 'git リポジトリを選択';
export const COMMIT_LIST_LIMIT = 50;

const repositorySchema = z.object({ path: z.string(), branch: z.string().nullable(), head: z.string().nullable() }).strict();
export type RepositoryInfo = z.infer<typeof repositorySchema>;

const logSchema = z.array(
  z.object({ sha: z.string(), short_sha: z.string(), subject: z.string(), author: z.string(), date: z.string() }).strict(),
);

export interface CommitEntry {
  sha: string;
  shortSha: string;
  subject: string;
  author: string;
  date: string;
}

export type DiffTarget =
  | { kind: 'unstaged' }
  | { kind: 'staged' }
  | { kind: 'working' }
  | { kind: 'commit'; sha: string }
  | { kind: 'range'; from: string; to: string };

/** What the repository screen needs from the backend; tests give their own. */
export interface GitApi {
  chooseFolder(): Promise<string | null>;
  openRepository(path: string): Promise<RepositoryInfo>;
  log(path: string): Promise<CommitEntry[]>;
  diff(path: string, target: DiffTarget): Promise<string>;
}

export const desktopGitApi: GitApi = {
  chooseFolder: () => invoke('dialog_choose_folder', { title: FOLDER_DIALOG_TITLE }, z.string().nullable()),
  openRepository: (path) => invoke('git_open_repository', { path }, repositorySchema),
  log: async (path) =>
    (await invoke('git_log', { path, limit: COMMIT_LIST_LIMIT }, logSchema)).map((e) => ({
      sha: e.sha,
      shortSha: e.short_sha,
      subject: e.subject,
      author: e.author,
      date: e.date,
    })),
  diff: (path, target) => invoke('git_diff', { path, target }, z.string()),
};

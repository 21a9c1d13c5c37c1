// The page's one client of the desktop shell's command bridge. In a plain
// browser there is no bridge: isDesktop() is false and every call rejects with
// DesktopUnavailableError, so desktop-only features switch themselves off.
import type { ZodType } from 'zod';

export interface DesktopBridge {
  invoke(command: string, args?: Record<string, unknown>): Promise<unknown>;
  listen(event: string, handler: (payload: unknown) => void): () => void;
  /** Texts of a chosen folder's listed files, past the command envelope (see folderPicking). */
  folderTexts?(request: { token: string; files: number[] }): Promise<unknown>;
}

declare global {
  interface Window {
    velmarisBridge?: DesktopBridge;
  }
}

export const DESKTOP_UNAVAILABLE_MESSAGE = 'この機能はデスクトップ版でのみ使用できます';
export const INVALID_ANSWER_MESSAGE = 'バックエンドの応答が不正です';

export class DesktopUnavailableError extends Error {
  override name = 'DesktopUnavailableError';
  constructor() {
    super(DESKTOP_UNAVAILABLE_MESSAGE);
  }
}

/** A command's own failure: message is the backend's Japanese text as it stands. */
export class BridgeCommandError extends Error {
  override name = 'BridgeCommandError';
  constructor(
    readonly command: string,
    message: string,
  ) {
    super(message);
  }
}

/** The answer did not match the schema the page expects. */
export class BridgeAnswerError extends Error {
  override name = 'BridgeAnswerError';
  constructor(
    readonly command: string,
    readonly issues: string,
  ) {
    super(`${INVALID_ANSWER_MESSAGE}（${command}）: ${issues}`);
  }
}

export function getDesktopBridge(): DesktopBridge | null {
  if (typeof window === 'undefined') return null;
  const bridge = window.velmarisBridge;
  return bridge && typeof bridge.invoke === 'function' && typeof bridge.listen === 'function' ? bridge : null;
}

export function isDesktop(): boolean {
  return getDesktopBridge() !== null;
}

export async function invoke<T = unknown>(
  command: string,
  args: Record<string, unknown> = {},
  schema?: ZodType<T>,
): Promise<T> {
  const bridge = getDesktopBridge();
  if (!bridge) throw new DesktopUnavailableError();
  let answer: unknown;
  try {
    answer = await bridge.invoke(command, args);
  } catch (failure) {
    throw new BridgeCommandError(command, typeof failure === 'string' ? failure : String((failure as Error)?.message ?? failure));
  }
  if (!schema) return answer as T;
  const parsed = schema.safeParse(answer);
  if (!parsed.success) throw new BridgeAnswerError(command, parsed.error.issues.map((i) => `${i.path.join('.')}: ${i.message}`).join('; '));
  return parsed.data;
}

/** Listens to a backend event; the returned function stops listening. Outside the desktop it does nothing. */
export function listen(event: string, handler: (payload: unknown) => void): () => void {
  const bridge = getDesktopBridge();
  if (!bridge) return () => {};
  return bridge.listen(event, handler);
}

/** The shell's text route for a chosen folder's files: the raw answer, checked by its one caller. */
export async function folderTexts(request: { token: string; files: number[] }): Promise<unknown> {
  const bridge = getDesktopBridge();
  if (!bridge?.folderTexts) throw new DesktopUnavailableError();
  return bridge.folderTexts(request);
}

// The header's promise line, and beside it the record of every connection the program made.
import * as Dialog from '@radix-ui/react-dialog';
import { useEffect, useState } from 'react';
import { purposeLabel, type ConnectionEntry } from '../platform/connectionLog';

export interface ConnectionHistoryPort {
  desktop: boolean;
  loadLog(): Promise<ConnectionEntry[]>;
  /** The check the user asked for: its outcome in words, failures with their reason. */
  checkNow(): Promise<string>;
  updateCheckEnabled: boolean;
  setUpdateCheckEnabled(enabled: boolean): void;
}

export const PROMISE_LINE = '比較する内容はこのコンピューターの外へ送信されません';

function formatTime(iso: string): string {
  const date = new Date(iso);
  return Number.isNaN(date.getTime()) ? iso : date.toLocaleString('ja-JP');
}

function HistoryBody({ port }: { port: ConnectionHistoryPort }) {
  const [entries, setEntries] = useState<ConnectionEntry[] | null>(null);
  const [failure, setFailure] = useState<string | null>(null);
  const [checkResult, setCheckResult] = useState<string | null>(null);
  const [checking, setChecking] = useState(false);
  const reload = () => {
    port
      .loadLog()
      .then((next) => (setEntries(next), setFailure(null)))
      .catch((error: unknown) => setFailure(error instanceof Error ? error.message : String(error)));
  };
  useEffect(reload, [port]);

  if (!port.desktop) {
    return <p>ブラウザ版は、このページを読み込んだあとはどこにも通信しません。比較する内容はこのブラウザの中だけで処理されます。</p>;
  }
  const check = async () => {
    setChecking(true);
    setCheckResult(await port.checkNow());
    setChecking(false);
    reload();
  };
  return (
    <>
      <p>このプログラムが外部へ接続するのは更新の確認とそのダウンロードだけです。起動してからの接続をすべて記録しています。</p>
      {failure ? <p role="alert">{failure}</p> : null}
      {entries === null && !failure ? <p role="status">読み込み中…</p> : null}
      {entries !== null && entries.length === 0 ? <p className="conn-empty">この起動中の通信はありません。</p> : null}
      {entries !== null && entries.length > 0 ? (
        <table className="conn-table">
          <thead>
            <tr>
              <th scope="col">時刻</th>
              <th scope="col">目的</th>
              <th scope="col">接続先</th>
            </tr>
          </thead>
          <tbody>
            {entries.map((entry, i) => (
              <tr key={i}>
                <td>{formatTime(entry.time)}</td>
                <td>{purposeLabel(entry.purpose)}</td>
                <td className="conn-host">{entry.host}</td>
              </tr>
            ))}
          </tbody>
        </table>
      ) : null}
      <label className="conn-setting">
        <input type="checkbox" checked={port.updateCheckEnabled} onChange={(event) => port.setUpdateCheckEnabled(event.currentTarget.checked)} />
        起動時に更新を確認する
      </label>
      <div className="conn-actions">
        <button type="button" className="ws-button" disabled={checking} onClick={() => void check()}>
          {checking ? '確認中…' : '今すぐ更新を確認'}
        </button>
        {checkResult ? <span role="status">{checkResult}</span> : null}
      </div>
    </>
  );
}

export function ConnectionHistory({ port }: { port: ConnectionHistoryPort }) {
  const [open, setOpen] = useState(false);
  return (
    <Dialog.Root open={open} onOpenChange={setOpen}>
      <span className="app-tagline">{PROMISE_LINE}</span>
      <Dialog.Trigger asChild>
        <button type="button" className="app-tagline-button" title="このプログラムが行った通信をすべて表示します">
          通信履歴
        </button>
      </Dialog.Trigger>
      <Dialog.Portal>
        <Dialog.Overlay className="ws-palette-overlay" />
        <Dialog.Content className="conn-panel" aria-describedby={undefined}>
          <Dialog.Title className="conn-title">通信履歴</Dialog.Title>
          {open ? <HistoryBody port={port} /> : null}
          <Dialog.Close asChild>
            <button type="button" className="ws-button conn-close">
              閉じる
            </button>
          </Dialog.Close>
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}

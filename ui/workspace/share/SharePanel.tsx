// The share panel: builds the link of the active comparison, shows its size, copies it and,
// for short links, draws it as a QR code.
import * as Dialog from '@radix-ui/react-dialog';
import { toCanvas } from 'qrcode';
import { useEffect, useRef, useState } from 'react';
import { kindOf } from '../intake/kinds';
import type { WorkspaceRecord } from '../model/workspaceRecord';
import { pageShareCodec } from './shareCodec';
import { buildShareLink, formatLinkSize, offersQrCode, sizeLevelOf, utf8Length, type SharePayload } from './shareLink';
import './share.css';

/** What the active tab offers: a payload of its two texts, or the reason it cannot be shared. */
export type ShareSource = { type: 'payload'; payload: SharePayload } | { type: 'refused'; message: string };

export const SHARE_FOLDER_OR_GIT_MESSAGE = '一覧からファイルを開くと、そのファイルの比較を URL で共有できます。';
export const SHARE_NATIVE_MESSAGE = '大容量テキストは内容を画面側に保持しないため、URL で共有できません。';
export const SHARE_NOT_TEXT_MESSAGE = 'URL で共有できるのはテキストの比較だけです。';

/** What the share panel offers for a tab: its two texts, or why it cannot share them. */
export function shareSourceOf(workspace: WorkspaceRecord): ShareSource {
  if (workspace.mainTab === 'folder' || workspace.mainTab === 'git') return { type: 'refused', message: SHARE_FOLDER_OR_GIT_MESSAGE };
  const { leftFile, rightFile } = workspace;
  if (leftFile.nativeSource || rightFile.nativeSource) return { type: 'refused', message: SHARE_NATIVE_MESSAGE };
  if (kindOf(leftFile) !== 'text' || kindOf(rightFile) !== 'text') return { type: 'refused', message: SHARE_NOT_TEXT_MESSAGE };
  return {
    type: 'payload',
    payload: { leftFilename: leftFile.filename, rightFilename: rightFile.filename, leftContent: leftFile.content, rightContent: rightFile.content },
  };
}

/**
 * The address a receiver opens. In the plain browser it is the page itself; inside the desktop
 * program the page's own address means nothing elsewhere, so links point at the public web build.
 */
export function shareBaseAddress(desktop: boolean, pageAddress: string): string {
  return desktop ? PUBLIC_WEB_ADDRESS : pageAddress;
}

export const PUBLIC_WEB_ADDRESS: string = import.meta.env.VITE_VELMARIS_WEB_ADDRESS || 'https://velmaris.torvanell.jp/app/';

const COPIED_MS = 2000;

type LinkState = { type: 'building' } | { type: 'too-large' } | { type: 'ready'; link: string; bytes: number };

function QrCode({ link }: { link: string }) {
  const canvas = useRef<HTMLCanvasElement>(null);
  const [failed, setFailed] = useState(false);
  useEffect(() => {
    if (!canvas.current) return;
    const bytes = new TextEncoder().encode(link);
    toCanvas(canvas.current, [{ data: bytes, mode: 'byte' }], { errorCorrectionLevel: 'L', margin: 2, scale: 3 }).catch(() => setFailed(true));
  }, [link]);
  if (failed) return null;
  return <canvas ref={canvas} className="share-qr" role="img" aria-label="共有 URL の QR コード" />;
}

function ShareLinkBody({ payload, baseAddress, desktop }: { payload: SharePayload; baseAddress: string; desktop: boolean }) {
  const [state, setState] = useState<LinkState>({ type: 'building' });
  const [copied, setCopied] = useState(false);
  useEffect(() => {
    let current = true;
    setState({ type: 'building' });
    buildShareLink(baseAddress, payload, pageShareCodec())
      .then((link) => {
        if (!current) return;
        setState(link === null ? { type: 'too-large' } : { type: 'ready', link, bytes: utf8Length(link) });
      })
      .catch(() => current && setState({ type: 'too-large' }));
    return () => {
      current = false;
    };
  }, [payload, baseAddress]);
  useEffect(() => {
    if (!copied) return;
    const timer = setTimeout(() => setCopied(false), COPIED_MS);
    return () => clearTimeout(timer);
  }, [copied]);

  if (state.type === 'building') return <p role="status">URL を生成中…</p>;
  if (state.type === 'too-large') {
    return (
      <div role="alert">
        <p className="share-strong">ファイルが大きすぎます</p>
        <p>URL に収まる上限（約 60KB）を超えています。 差分を絞り込むか、小さいファイルで試してください。</p>
      </div>
    );
  }
  const level = sizeLevelOf(state.bytes);
  const copy = async () => {
    try {
      await navigator.clipboard.writeText(state.link);
      setCopied(true);
    } catch {
      // Without clipboard access the field stays selected for a manual copy.
      document.querySelector<HTMLInputElement>('.share-link-field')?.select();
    }
  };
  return (
    <div className="share-body">
      <p className="share-names">
        <span>{payload.leftFilename || '変更前'}</span> ↔ <span>{payload.rightFilename || '変更後'}</span>
      </p>
      <p>
        URL サイズ <span className="share-size" data-level={level}>{formatLinkSize(state.bytes)}</span>
      </p>
      {level === 'warn' ? <p className="share-warning">URL が長めです。メールやチャットによっては途中で切れることがあります。</p> : null}
      {level === 'long' ? <p className="share-warning">URL がかなり長いです。共有先の長さ制限に注意してください。</p> : null}
      <div className="share-link-row">
        <input className="share-link-field" aria-label="共有 URL" readOnly value={state.link} onClick={(event) => event.currentTarget.select()} />
        <button type="button" className="ws-button" onClick={() => void copy()}>
          {copied ? 'コピー済' : 'コピー'}
        </button>
      </div>
      {offersQrCode(state.bytes) ? (
        <div className="share-qr-block">
          <QrCode link={state.link} />
          <p>スマートフォン等のカメラから読み取って同じ差分を開けます。</p>
        </div>
      ) : (
        <p className="ws-muted">QR コードは 2.9 KB までの URL に対応します。 現在の URL はそれより長いためコピーで共有してください。</p>
      )}
      {desktop ? <p className="ws-muted">デスクトップ版のリンクは Web 版（{baseAddress}）で開きます。</p> : null}
      <p className="ws-muted share-note">
        リンクを開くと同じ比較が復元されます。比較する内容は URL の「#d=」以降に圧縮して格納されており、サーバーへは一切送信されません。
      </p>
    </div>
  );
}

export function SharePanelButton({ source, desktop }: { source: ShareSource; desktop: boolean }) {
  const [open, setOpen] = useState(false);
  const baseAddress = shareBaseAddress(desktop, window.location.href);
  return (
    <Dialog.Root open={open} onOpenChange={setOpen}>
      <Dialog.Trigger asChild>
        <button type="button" className="ws-button">
          共有
        </button>
      </Dialog.Trigger>
      <Dialog.Portal>
        <Dialog.Overlay className="ws-palette-overlay" />
        <Dialog.Content className="share-panel" aria-describedby={undefined}>
          <Dialog.Title className="share-title">差分を URL で共有</Dialog.Title>
          {open && source.type === 'payload' ? <ShareLinkBody payload={source.payload} baseAddress={baseAddress} desktop={desktop} /> : null}
          {source.type === 'refused' ? <p role="status">{source.message}</p> : null}
          <Dialog.Close asChild>
            <button type="button" className="ws-button share-close">
              閉じる
            </button>
          </Dialog.Close>
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}

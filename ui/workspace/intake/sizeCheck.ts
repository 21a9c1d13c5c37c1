// Per-file size limits applied before anything is read.
import { kindOfName, isMediaKind, richDocumentKindOf } from './kinds';

const KIB = 1024;
const MIB = 1024 * KIB;
const GIB = 1024 * MIB;

export const MAX_FILE_BYTES = 200 * MIB;
export const MAX_EXCEL_BYTES = 5 * MIB;
export const CONFIRM_RICH_DOCUMENT_BYTES = 10 * MIB;
export const CONFIRM_OTHER_BYTES = 20 * MIB;

export function formatSize(bytes: number): string {
  if (bytes < KIB) return `${bytes} B`;
  if (bytes < MIB) return `${(bytes / KIB).toFixed(1)} KB`;
  if (bytes < GIB) return `${(bytes / MIB).toFixed(1)} MB`;
  return `${(bytes / GIB).toFixed(2)} GB`;
}

export type SizeCheck =
  | { outcome: 'accept' }
  | { outcome: 'refuse'; title: string; description: string }
  | { outcome: 'confirm'; question: string };

export function checkFileSize(name: string, size: number): SizeCheck {
  const title = `${name} は大きすぎます (${formatSize(size)})`;
  if (size > MAX_FILE_BYTES) {
    return { outcome: 'refuse', title, description: '上限は 200.0 MB です。小さいファイルで試してください。' };
  }
  const rich = richDocumentKindOf(name);
  if (rich === 'excel' && size > MAX_EXCEL_BYTES) {
    return { outcome: 'refuse', title, description: 'この形式の解析上限は 5.0 MB です。小さいファイルに分割してください。' };
  }
  if (isMediaKind(kindOfName(name))) return { outcome: 'accept' };
  const confirmAbove = rich !== null ? CONFIRM_RICH_DOCUMENT_BYTES : CONFIRM_OTHER_BYTES;
  if (size > confirmAbove) {
    return {
      outcome: 'confirm',
      question: `${name} は ${formatSize(size)} あります。\n\n解析には時間がかかり、ブラウザがしばらく応答しない場合があります。続行しますか？`,
    };
  }
  return { outcome: 'accept' };
}

// SHA-256 helpers; synchronous so the whole run stays one pure call.
import { sha256 } from '@noble/hashes/sha2.js';
import { bytesToHex, utf8ToBytes } from '@noble/hashes/utils.js';

export function sha256HexUtf8(text: string): string {
  return bytesToHex(sha256(utf8ToBytes(text)));
}

export function sha256HexUtf16BigEndian(text: string): string {
  const bytes = new Uint8Array(text.length * 2);
  for (let i = 0; i < text.length; i++) {
    const code = text.charCodeAt(i);
    bytes[2 * i] = code >> 8;
    bytes[2 * i + 1] = code & 0xff;
  }
  return bytesToHex(sha256(bytes));
}

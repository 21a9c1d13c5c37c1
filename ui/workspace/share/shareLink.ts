// A comparison of two texts carried inside a link: the payload is compressed into the
// URL fragment, so opening the link needs no server and the contents reach none.
import { z } from 'zod';

export const SHARE_FRAGMENT_KEY = 'd';
/** Longest link built, and longest encoded value accepted when opening. */
export const MAX_LINK_LENGTH = 60_000;
export const MAX_ENCODED_LENGTH = 60_000;
/** Inflating stops as soon as more than this has come out: a short link must not expand without bound. */
export const MAX_INFLATED_BYTES = 512_000;
/** The query form (`?d=`) stops being read at 1 October 2026, 00:00 at UTC+9. */
export const QUERY_FORM_END_MS = Date.UTC(2026, 8, 30, 15, 0, 0);
export const SIZE_OK_BYTES = 4_096;
export const SIZE_WARN_BYTES = 16_384;
/** Byte mode at error-correction level L holds at most this many bytes in the largest QR version. */
export const MAX_QR_BYTES = 2_953;

export interface SharePayload {
  leftFilename: string;
  rightFilename: string;
  leftContent: string;
  rightContent: string;
}

const sharePayloadSchema = z.object({
  leftFilename: z.string(),
  rightFilename: z.string(),
  leftContent: z.string(),
  rightContent: z.string(),
});

/** Raw DEFLATE in both directions; absent where the page has no compression streams. */
export interface ShareCodec {
  deflateRaw(bytes: Uint8Array): Promise<Uint8Array>;
  /** Inflates, failing with `InflateLimitError` once more than `limit` bytes have come out. */
  inflateRaw(bytes: Uint8Array, limit: number): Promise<Uint8Array>;
}

export class InflateLimitError extends Error {
  constructor() {
    super(`inflated payload beyond ${MAX_INFLATED_BYTES} bytes`);
  }
}

const BASE64_CHUNK = 0x8000;

export function toBase64Url(bytes: Uint8Array): string {
  let binary = '';
  for (let i = 0; i < bytes.length; i += BASE64_CHUNK) binary += String.fromCharCode(...bytes.subarray(i, i + BASE64_CHUNK));
  return btoa(binary).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

/** Null when the text is not URL-safe Base64. */
export function fromBase64Url(text: string): Uint8Array | null {
  if (!/^[A-Za-z0-9_-]*$/.test(text) || text.length % 4 === 1) return null;
  const padded = text.replace(/-/g, '+').replace(/_/g, '/') + '='.repeat((4 - (text.length % 4)) % 4);
  try {
    const binary = atob(padded);
    const bytes = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
    return bytes;
  } catch {
    return null;
  }
}

export async function encodeSharePayload(payload: SharePayload, codec: ShareCodec | null): Promise<string> {
  const json = new TextEncoder().encode(JSON.stringify(payload));
  if (codec) {
    try {
      return toBase64Url(await codec.deflateRaw(json));
    } catch {
      // Falls through to the uncompressed form, which every reader also accepts.
    }
  }
  return toBase64Url(json);
}

/** The page's address without query or fragment, with `#d=` and the encoded payload. */
export function linkFor(pageAddress: string, encoded: string): string {
  const url = new URL(pageAddress);
  url.search = '';
  url.hash = '';
  return `${url.toString()}#${SHARE_FRAGMENT_KEY}=${encoded}`;
}

/** The link for a payload, or null when it would be longer than a link may be. */
export async function buildShareLink(pageAddress: string, payload: SharePayload, codec: ShareCodec | null): Promise<string | null> {
  const link = linkFor(pageAddress, await encodeSharePayload(payload, codec));
  return link.length > MAX_LINK_LENGTH ? null : link;
}

export type ShareDecodeFailure = 'too-long' | 'not-base64' | 'too-large' | 'not-payload';
export type ShareDecodeResult = { ok: true; payload: SharePayload } | { ok: false; reason: ShareDecodeFailure };

function payloadOf(bytes: Uint8Array): ShareDecodeResult {
  let value: unknown;
  try {
    value = JSON.parse(new TextDecoder('utf-8', { fatal: true }).decode(bytes));
  } catch {
    return { ok: false, reason: 'not-payload' };
  }
  const parsed = sharePayloadSchema.safeParse(value);
  return parsed.success ? { ok: true, payload: parsed.data } : { ok: false, reason: 'not-payload' };
}

export async function decodeShareValue(encoded: string, codec: ShareCodec | null): Promise<ShareDecodeResult> {
  if (encoded.length > MAX_ENCODED_LENGTH) return { ok: false, reason: 'too-long' };
  const bytes = fromBase64Url(encoded);
  if (bytes === null) return { ok: false, reason: 'not-base64' };
  if (codec) {
    try {
      return payloadOf(await codec.inflateRaw(bytes, MAX_INFLATED_BYTES));
    } catch (error) {
      if (error instanceof InflateLimitError) return { ok: false, reason: 'too-large' };
      // Not DEFLATE data: a link made without compression.
    }
  }
  if (bytes.length > MAX_INFLATED_BYTES) return { ok: false, reason: 'too-large' };
  return payloadOf(bytes);
}

export type ShareLocation = { form: 'fragment' | 'query'; value: string; expired: boolean };

/** Where the address carries a share value: the fragment first, then the old query form. */
export function shareLocationOf(href: string, nowMs: number): ShareLocation | null {
  const url = new URL(href);
  const fragment = new URLSearchParams(url.hash.replace(/^#/, '')).get(SHARE_FRAGMENT_KEY);
  if (fragment !== null) return { form: 'fragment', value: fragment, expired: false };
  const query = url.searchParams.get(SHARE_FRAGMENT_KEY);
  if (query !== null) return { form: 'query', value: query, expired: nowMs >= QUERY_FORM_END_MS };
  return null;
}

/** The address after opening: `d` gone from the query and the fragment cleared. */
export function addressWithoutShare(href: string, clearFragment: boolean): string {
  const url = new URL(href);
  url.searchParams.delete(SHARE_FRAGMENT_KEY);
  if (clearFragment) url.hash = '';
  return url.toString();
}

export type ShareSizeLevel = 'ok' | 'warn' | 'long';

export function utf8Length(text: string): number {
  return new TextEncoder().encode(text).length;
}

export function sizeLevelOf(bytes: number): ShareSizeLevel {
  if (bytes <= SIZE_OK_BYTES) return 'ok';
  if (bytes <= SIZE_WARN_BYTES) return 'warn';
  return 'long';
}

export function formatLinkSize(bytes: number): string {
  if (bytes < 1024) return `${bytes} B`;
  if (bytes < 1024 * 1024) return `${(bytes / 1024).toFixed(1)} KB`;
  return `${(bytes / (1024 * 1024)).toFixed(2)} MB`;
}

export function offersQrCode(bytes: number): boolean {
  return bytes <= MAX_QR_BYTES;
}

import { deflateRawSync } from 'node:zlib';
import { describe, expect, it } from 'vitest';
import { pageShareCodec } from './shareCodec';
import {
  addressWithoutShare,
  buildShareLink,
  decodeShareValue,
  encodeSharePayload,
  formatLinkSize,
  MAX_INFLATED_BYTES,
  MAX_QR_BYTES,
  offersQrCode,
  QUERY_FORM_END_MS,
  shareLocationOf,
  sizeLevelOf,
  toBase64Url,
  type SharePayload,
} from './shareLink';

const codec = pageShareCodec();
const PAGE = 'https://velmaris.example/app/?x=1#old';

const payloads: [string, SharePayload][] = [
  ['Japanese prose', { leftFilename: 'メモ.txt', rightFilename: 'メモ（改）.txt', leftContent: '吾輩は猫である。\n名前はまだ無い。\n', rightContent: '吾輩は猫である。\n名前はもう有る。\n' }],
  ['code with every URL-unsafe character', { leftFilename: 'a.ts', rightFilename: 'b.ts', leftContent: 'const a = x?.y ?? "+/=#&";\n', rightContent: 'let a = `${x}`;\r\n\u0000\uD83D\uDE00' }],
  ['empty inputs', { leftFilename: '', rightFilename: '', leftContent: '', rightContent: '' }],
];

describe('share link round trip', () => {
  it.each(payloads)('%s, compressed and uncompressed', async (_what, payload) => {
    expect(codec).not.toBeNull();
    for (const c of [codec, null]) {
      const link = await buildShareLink(PAGE, payload, c);
      expect(link).toMatch(/^https:\/\/velmaris\.example\/app\/#d=[A-Za-z0-9_-]+$/);
      const location = shareLocationOf(link!, Date.now());
      expect(location).toMatchObject({ form: 'fragment', expired: false });
      // Either reader opens either link.
      expect(await decodeShareValue(location!.value, codec)).toEqual({ ok: true, payload });
      expect(await decodeShareValue(location!.value, null)).toEqual(c ? { ok: false, reason: 'not-payload' } : { ok: true, payload });
    }
  });

  it('refuses a link longer than 60,000 characters', async () => {
    const random = Array.from({ length: 60_000 }, (_, i) => String.fromCharCode(0x4e00 + ((i * 7919) % 20000))).join('');
    expect(await buildShareLink(PAGE, { ...payloads[0][1], leftContent: random }, codec)).toBeNull();
  });
});

describe('decoding bad values', () => {
  const json = (value: unknown) => new TextEncoder().encode(JSON.stringify(value));
  it.each([
    ['longer than 60,000 characters', 'A'.repeat(60_001), 'too-long'],
    ['not Base64', 'abc$def', 'not-base64'],
    ['truncated to an impossible length', 'AAAAA', 'not-base64'],
    ['not JSON', toBase64Url(deflateRawSync('hello')), 'not-payload'],
    ['a field missing', toBase64Url(deflateRawSync(JSON.stringify({ leftFilename: '', rightFilename: '', leftContent: '' }))), 'not-payload'],
    ['a field of the wrong type', toBase64Url(json({ leftFilename: 1, rightFilename: '', leftContent: '', rightContent: '' })), 'not-payload'],
    ['inflating beyond 512,000 bytes from a short link', toBase64Url(deflateRawSync(JSON.stringify({ leftFilename: '', rightFilename: '', leftContent: 'a'.repeat(MAX_INFLATED_BYTES), rightContent: '' }))), 'too-large'],
  ])('%s', async (_what, value, reason) => {
    expect(value.length).toBeLessThanOrEqual(60_001);
    expect(await decodeShareValue(value, codec)).toEqual({ ok: false, reason });
  });

  it('opens a link made without compression', async () => {
    const payload = payloads[0][1];
    expect(await decodeShareValue(toBase64Url(json(payload)), codec)).toEqual({ ok: true, payload });
    expect(await encodeSharePayload(payload, null)).toBe(toBase64Url(json(payload)));
  });
});

describe('where the address carries the value', () => {
  it.each([
    ['the fragment form', 'https://h/#d=abc', Date.now(), { form: 'fragment', value: 'abc', expired: false }],
    ['the fragment before the query', 'https://h/?d=q#d=f', QUERY_FORM_END_MS, { form: 'fragment', value: 'f', expired: false }],
    ['the query form before its end', 'https://h/?d=q', QUERY_FORM_END_MS - 1, { form: 'query', value: 'q', expired: false }],
    ['the query form at its end', 'https://h/?d=q', QUERY_FORM_END_MS, { form: 'query', value: 'q', expired: true }],
    ['nothing', 'https://h/?e=1#x', Date.now(), null],
  ])('%s', (_what, href, now, expected) => {
    expect(shareLocationOf(href, now)).toEqual(expected);
  });

  it('ends the query form at midnight of 1 October 2026 in Japan', () => {
    expect(new Date(QUERY_FORM_END_MS).toISOString()).toBe('2026-09-30T15:00:00.000Z');
  });

  it('cleans the address after opening', () => {
    expect(addressWithoutShare('https://h/p?d=q&k=1#d=f', true)).toBe('https://h/p?k=1');
    expect(addressWithoutShare('https://h/p?d=q#x', false)).toBe('https://h/p#x');
  });
});

describe('size levels and the QR code', () => {
  it.each([
    [4_096, 'ok'],
    [4_097, 'warn'],
    [16_384, 'warn'],
    [16_385, 'long'],
  ] as const)('%i bytes is %s', (bytes, level) => {
    expect(sizeLevelOf(bytes)).toBe(level);
  });
  it.each([
    [1_023, '1023 B'],
    [1_024, '1.0 KB'],
    [1_048_575, '1024.0 KB'],
    [1_048_576, '1.00 MB'],
  ])('%i bytes reads %s', (bytes, text) => {
    expect(formatLinkSize(bytes)).toBe(text);
  });
  it('offers a QR code up to exactly 2,953 bytes', () => {
    expect(offersQrCode(MAX_QR_BYTES)).toBe(true);
    expect(offersQrCode(MAX_QR_BYTES + 1)).toBe(false);
  });
});

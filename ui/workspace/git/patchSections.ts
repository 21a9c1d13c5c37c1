// Splits patch text as git writes it into mails and per-file sections, by offsets into the text.
// A section holds only diff text (headers and hunks), so the unified-diff parser never sees
// mail headers, commit messages, stat blocks, signatures or binary literal data.
// Pure: runs in the patch worker and on the page.

export interface PatchSection {
  /** Offsets into the text, [start, end). */
  start: number;
  end: number;
  /** Line number (1-based) of the section's first line in the whole text. */
  firstLine: number;
  /** End of the part the unified-diff parser is given: binary literal data is left out. */
  diffEnd: number;
  /** Index into `mails`, or -1 outside any mail. */
  mail: number;
  /** `diff --cc` / `diff --combined`: a merge's combined diff with more than one parent. */
  combined: boolean;
  /** `GIT binary patch` or `Binary files … differ`. */
  binary: boolean;
  /** From `similarity index N%`, else null. */
  similarity: number | null;
}

export interface PatchMail {
  subject: string;
  author: string;
  date: string;
  /** The commit message under the subject, trimmed; cut at MAX_MAIL_MESSAGE_CHARS. */
  message: string;
  /** Index of the mail's first section and their count. */
  firstSection: number;
  sectionCount: number;
}

export interface PatchScan {
  sections: PatchSection[];
  mails: PatchMail[];
}

/** A commit message longer than this is cut; the list shows it only as a summary. */
export const MAX_MAIL_MESSAGE_CHARS = 16_384;

// An mbox separator as git format-patch writes it ("From <sha> Mon Sep 17 00:00:00 2001"), or any mbox "From " line.
const MBOX_FROM = /^From \S+ +(?:Mon|Tue|Wed|Thu|Fri|Sat|Sun) /;
const MAIL_HEADER = /^(From|Subject|Date|Message-I[dD]|To|Cc|MIME-Version|Content-[A-Za-z-]+|In-Reply-To|References): /;
const SECTION_HEADER = /^(?:diff --git |diff --cc |diff --combined |Index: |diff(?: -r \w+)+\s)/;
const COMBINED_HEADER = /^diff --(?:cc|combined) /;
// "@@ -1,2 +1,3 @@" and, for a merge, "@@@ -1,2 -1,2 +1,3 @@@".
const HUNK_HEADER = /^(@{2,}) ((?:[-+]\d+(?:,\d+)? )+)\1/;
const SIMILARITY = /^similarity index (\d+)%/;
const SIGNATURE = '-- ';

type State = 'outside' | 'headers' | 'message' | 'stat' | 'diff' | 'trailer';

interface Line {
  text: string;
  start: number;
  /** Offset after the line break. */
  next: number;
}

function* linesOf(text: string): Generator<Line> {
  let start = 0;
  while (start < text.length) {
    const lf = text.indexOf('\n', start);
    const next = lf < 0 ? text.length : lf + 1;
    const end = lf < 0 ? text.length : lf > start && text.charCodeAt(lf - 1) === 13 ? lf - 1 : lf;
    yield { text: text.slice(start, end), start, next };
    start = next;
  }
}

/** The side counts of a hunk header, old sides first and the result last; null if it is none. */
function hunkCounts(line: string): number[] | null {
  const match = HUNK_HEADER.exec(line);
  if (!match) return null;
  const ranges = match[2].trim().split(' ');
  if (ranges.length !== match[1].length) return null;
  return ranges.map((range) => {
    const comma = range.indexOf(',');
    return comma < 0 ? 1 : Number(range.slice(comma + 1));
  });
}

/**
 * Consumes one line of a hunk, given the counts still expected per side. A line has one marker
 * column per parent; it belongs to a parent unless that column is "+", and to the result unless
 * a column is "-". Returns false when the line cannot be part of the hunk.
 */
function takeHunkLine(line: string, left: number[]): boolean {
  const parents = left.length - 1;
  if (line.startsWith('\\')) return true;
  // An empty line stands for a context line whose blank was trimmed by an editor or mailer.
  const markers = line.length === 0 ? ' '.repeat(parents) : line.slice(0, parents);
  if (markers.length < parents || /[^ +-]/.test(markers)) return false;
  let inResult = true;
  for (let p = 0; p < parents; p++) {
    if (markers[p] === '-') inResult = false;
    if (markers[p] !== '+') left[p]--;
  }
  if (inResult) left[parents]--;
  return true;
}

/** RFC 2047 encoded words (git writes non-ASCII subjects and names as =?UTF-8?q?…?=). */
export function decodeMailWords(value: string): string {
  const decoded = value.replace(/\?=\s+=\?/g, '?==?');
  return decoded.replace(/=\?([^?]+)\?([qQbB])\?([^?]*)\?=/g, (whole, charset: string, encoding: string, data: string) => {
    try {
      let bytes: Uint8Array;
      if (encoding.toLowerCase() === 'b') {
        const binary = atob(data);
        bytes = Uint8Array.from(binary, (c) => c.charCodeAt(0));
      } else {
        const out: number[] = [];
        for (let i = 0; i < data.length; i++) {
          const c = data[i];
          if (c === '_') out.push(0x20);
          else if (c === '=' && /^[0-9A-Fa-f]{2}$/.test(data.slice(i + 1, i + 3))) {
            out.push(parseInt(data.slice(i + 1, i + 3), 16));
            i += 2;
          } else out.push(c.charCodeAt(0) & 0xff);
        }
        bytes = Uint8Array.from(out);
      }
      return new TextDecoder(charset.toLowerCase(), { fatal: false }).decode(bytes);
    } catch {
      return whole;
    }
  });
}

/** "山田 太郎 <taro@example.invalid>" → "山田 太郎"; a bare address stays as it is. */
function authorName(from: string): string {
  const name = from.replace(/\s*<[^>]*>\s*$/, '').replace(/^"(.*)"$/, '$1').trim();
  return name || from.trim();
}

type MailDraft = PatchMail & { headers: Map<string, string>; lastHeader: string; messageLines: string[] };

/** Called every this many lines with the offset reached, for progress. */
export const SCAN_PROGRESS_LINES = 65_536;

export function scanPatch(text: string, onProgress?: (offset: number) => void): PatchScan {
  const sections: PatchSection[] = [];
  const mails: PatchMail[] = [];
  // One record for what the helpers below change, so that the loop reads it fresh.
  const at: {
    state: State;
    section: PatchSection | null;
    /** Whether the open section has had its "--- " header or a hunk: a further "--- " starts a new file. */
    sectionHasFileHeader: boolean;
    sectionHasHunk: boolean;
    inBinary: boolean;
    /** Lines still expected per side of the open hunk. */
    hunk: number[] | null;
    mail: MailDraft | null;
  } = { state: 'outside', section: null, sectionHasFileHeader: false, sectionHasHunk: false, inBinary: false, hunk: null, mail: null };
  let lineNo = 0;

  const closeSection = (end: number) => {
    if (at.section) {
      at.section.end = end;
      if (!at.inBinary) at.section.diffEnd = end;
      sections.push(at.section);
      if (at.mail) at.mail.sectionCount++;
    }
    at.section = null;
    at.inBinary = false;
    at.hunk = null;
  };
  const openSection = (line: Line, combined: boolean) => {
    closeSection(line.start);
    at.section = {
      start: line.start,
      end: line.start,
      firstLine: lineNo,
      diffEnd: line.start,
      mail: at.mail ? mails.length - 1 : -1,
      combined,
      binary: false,
      similarity: null,
    };
    at.sectionHasFileHeader = false;
    at.sectionHasHunk = false;
    at.state = 'diff';
  };
  const finishMailHeaders = () => {
    if (!at.mail) return;
    at.mail.subject = decodeMailWords(at.mail.headers.get('subject') ?? '').trim();
    at.mail.author = authorName(decodeMailWords(at.mail.headers.get('from') ?? ''));
    at.mail.date = (at.mail.headers.get('date') ?? '').trim();
  };
  const finishMail = () => {
    if (!at.mail || at.mail.messageLines.length === 0) return;
    at.mail.message = at.mail.messageLines.join('\n').trim().slice(0, MAX_MAIL_MESSAGE_CHARS);
    at.mail.messageLines = [];
  };
  const openMail = () => {
    finishMail();
    at.mail = { subject: '', author: '', date: '', message: '', firstSection: sections.length, sectionCount: 0, headers: new Map(), lastHeader: '', messageLines: [] };
    mails.push(at.mail);
    at.state = 'headers';
  };
  const startsMail = (line: string, atStart: boolean) => MBOX_FROM.test(line) || (atStart && MAIL_HEADER.test(line));

  let atTextStart = true;
  for (const line of linesOf(text)) {
    lineNo++;
    const first = atTextStart;
    atTextStart = false;
    if (onProgress && lineNo % SCAN_PROGRESS_LINES === 0) onProgress(line.start);
    const value = line.text;

    // Inside a hunk every line is content until the counts run out, whatever it looks like.
    if (at.hunk !== null) {
      if (takeHunkLine(value, at.hunk)) {
        if (at.hunk.every((n) => n <= 0)) at.hunk = null;
        continue;
      }
      at.hunk = null; // a short hunk: the line is read as what it looks like
    }

    if (at.state === 'diff' || at.state === 'outside' || at.state === 'stat' || at.state === 'message') {
      const counts = at.state === 'diff' || at.state === 'outside' ? hunkCounts(value) : null;
      if (counts !== null) {
        if (at.section === null || at.inBinary) openSection(line, counts.length > 2);
        at.sectionHasHunk = true;
        at.hunk = counts.every((n) => n <= 0) ? null : counts;
        continue;
      }
      if (SECTION_HEADER.test(value)) {
        if (at.state === 'message' || at.state === 'stat') finishMail();
        openSection(line, COMBINED_HEADER.test(value));
        continue;
      }
      if (at.state === 'diff' || at.state === 'outside') {
        if (value.startsWith('--- ') && (at.section === null || at.sectionHasFileHeader || at.sectionHasHunk || at.inBinary)) {
          openSection(line, false);
          at.sectionHasFileHeader = true;
          continue;
        }
        if (value.startsWith('--- ')) at.sectionHasFileHeader = true;
      }
    }

    switch (at.state) {
      case 'outside':
        if (startsMail(value, first)) {
          openMail();
          if (!MBOX_FROM.test(value)) {
            // A mail saved without its mbox line: this line is already a header.
            const colon = value.indexOf(':');
            at.mail!.headers.set(value.slice(0, colon).toLowerCase(), value.slice(colon + 1).trim());
            at.mail!.lastHeader = value.slice(0, colon).toLowerCase();
          }
        }
        break;
      case 'headers':
        if (value === '') {
          finishMailHeaders();
          at.state = 'message';
        } else if (/^[ \t]/.test(value) && at.mail!.lastHeader) {
          at.mail!.headers.set(at.mail!.lastHeader, `${at.mail!.headers.get(at.mail!.lastHeader) ?? ''} ${value.trim()}`);
        } else {
          const colon = value.indexOf(':');
          if (colon > 0) {
            at.mail!.lastHeader = value.slice(0, colon).toLowerCase();
            at.mail!.headers.set(at.mail!.lastHeader, value.slice(colon + 1).trim());
          }
        }
        break;
      case 'message':
        if (value === '---') at.state = 'stat';
        else if (MBOX_FROM.test(value)) openMail();
        else at.mail!.messageLines.push(value);
        break;
      case 'stat':
        if (MBOX_FROM.test(value)) openMail();
        break;
      case 'diff':
        if (value === SIGNATURE && at.mail) {
          closeSection(line.start);
          finishMail();
          at.state = 'trailer';
        } else if (MBOX_FROM.test(value)) {
          closeSection(line.start);
          openMail();
        } else if (at.section) {
          if (value === 'GIT binary patch') {
            at.section.binary = true;
            // The base85 data is not unified diff; the parser stops before it.
            at.section.diffEnd = line.start;
            at.inBinary = true;
          } else if (/^Binary files .* differ$/.test(value)) {
            at.section.binary = true;
          } else {
            const similarity = SIMILARITY.exec(value);
            if (similarity) at.section.similarity = Number(similarity[1]);
          }
        }
        break;
      case 'trailer':
        if (MBOX_FROM.test(value)) openMail();
        break;
    }
  }
  closeSection(text.length);
  if (at.state === 'headers') finishMailHeaders();
  finishMail();
  return {
    sections,
    mails: mails.map(({ subject, author, date, message, firstSection, sectionCount }) => ({ subject, author, date, message, firstSection, sectionCount })),
  };
}

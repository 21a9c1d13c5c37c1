import { describe, expect, it } from 'vitest';
import { createWorkerLoop, type WorkerResponse } from '../../diff_engine';
import { indexPatch, parsePatchModel } from './patchModel';
import { packPatchIndex, patchIndexWorkerConfig, unpackPatchIndex } from './patchIndexJob';
import { modelOfPackedIndex } from './patchReading';

const MAIL = (subject: string, body: string) =>
  `From 0123456789abcdef0123456789abcdef01234567 Mon Sep 17 00:00:00 2001\nFrom: =?UTF-8?q?=E5=B1=B1=E7=94=B0?= <y@example.invalid>\nDate: Fri, 2 Jan 2026 03:04:05 +0900\nSubject: ${subject}\n\nmessage\n---\n a | 2 +-\n\n${body}-- \n2.39.5\n\n`;

// A mail whose hunk removes the line "- ": written "-- ", the same as the signature line.
const PATCHES = [
  MAIL('[PATCH 1/2] one', 'diff --git a/a b/a\nindex 1..2 100644\n--- a/a\n+++ b/a\n@@ -1,2 +1,1 @@\n keep\n-- \n'),
  MAIL(
    '[PATCH 2/2] two',
    'diff --git a/old b/new\nsimilarity index 90%\nrename from old\nrename to new\n--- a/old\n+++ b/new\n@@ -1 +1 @@\n-x\n+y\n' +
      'diff --git a/img b/img\nindex 1..2 100644\nGIT binary patch\nliteral 5\nMcmZ?wbYNfr0000\n\nliteral 0\nHcmV?d00001\n\n' +
      'diff --git a/run b/run\nold mode 100644\nnew mode 100755\n',
  ),
].join('');

describe('the patch worker', () => {
  it('reads a signature-like removed line as content, not as the end of the mail', () => {
    const model = parsePatchModel(PATCHES);
    expect(model.parseError).toBeUndefined();
    expect(model.files[0].diff.lines.map((l) => [l.type, l.leftContent])).toEqual([
      ['equal', 'keep'],
      ['removed', '- '],
    ]);
    expect(model.files.map((f) => [f.displayPath, f.status, f.mail, f.similarity ?? null, f.newMode ?? null])).toEqual([
      ['a', 'modified', 0, null, null],
      ['old → new', 'renamed', 1, 90, null],
      ['img', 'binary', 1, null, null],
      ['run', 'modified', 1, null, '100755'],
    ]);
    expect(model.mails?.map((m) => [m.subject, m.author, m.fileCount])).toEqual([
      ['[PATCH 1/2] one', '山田', 1],
      ['[PATCH 2/2] two', '山田', 3],
    ]);
  });

  it('packs the index into one buffer and one string and back without loss, and the page model matches', async () => {
    const index = indexPatch(PATCHES);
    expect(unpackPatchIndex(packPatchIndex(index))).toEqual(index);
    const sliced = await modelOfPackedIndex(PATCHES, packPatchIndex(index));
    const direct = parsePatchModel(PATCHES);
    const view = (m: typeof direct) => m.files.map((f) => ({ id: f.id, path: f.displayPath, status: f.status, rows: f.diff.lines, mail: f.mail }));
    expect(view(sliced!)).toEqual(view(direct));
    expect(sliced!.totals).toEqual(direct.totals);
    expect(sliced!.stats).toEqual(direct.stats);
  });

  it('runs on the worker loop with rising progress and answers a bad payload with its message', async () => {
    const posted: WorkerResponse[] = [];
    const loop = createWorkerLoop(patchIndexWorkerConfig, (response) => void posted.push(response));
    const identity = { protocolVersion: 1, jobId: 'patch', requestId: 1 } as const;
    const many = Array.from({ length: 5000 }, (_, i) => `--- a/f${i}\n+++ b/f${i}\n@@ -1 +1 @@\n-a\n+b\n`).join('');
    loop.handleMessage({ ...identity, kind: 'start', payload: { text: many } });
    await new Promise((resolve) => setTimeout(resolve, 50));
    const progress = posted.filter((r) => r.kind === 'progress').map((r) => (r.kind === 'progress' ? r.progress.percent : -1));
    expect(progress.length).toBeGreaterThan(1);
    expect(progress).toEqual([...progress].sort((a, b) => a - b));
    const result = posted.find((r) => r.kind === 'result');
    expect(result && result.kind === 'result' ? unpackPatchIndex(result.result as never).totals : null).toEqual({ files: 5000, added: 5000, removed: 5000 });

    loop.handleMessage({ ...identity, requestId: 2, kind: 'start', payload: { text: 1 } });
    expect(posted.at(-1)).toMatchObject({ kind: 'error', error: { code: 'WORKER_PAYLOAD_INVALID', message: 'パッチ読み込みpayloadの形式が正しくありません' } });
  });
});

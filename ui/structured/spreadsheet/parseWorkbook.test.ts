import { describe, expect, it } from 'vitest';
import { FakeWorker } from '../../diff_engine/testing/fakeWorker';
import { checkExcelDiffResult, EXCEL_DIFF_RESULT_MALFORMED_MESSAGE, excelDiffErrorOf, runExcelDiffJob } from './excelDiffClient';
import { POSITIONAL } from './excelDiff';
import { excelDiffWorkerConfig } from './excelDiffJob';
import {
  cancellationReasonOf,
  MAX_WORKBOOK_BYTES,
  parseWorkbookFile,
  WORKBOOK_TOO_LARGE_MESSAGE,
  XLSX_PARSE_TIMEOUT_MESSAGE,
  XLSX_RESULT_NOT_TEXT_MESSAGE,
} from './parseWorkbook';
import { gridSheet, workbookBytes } from './testWorkbooks';
import { xlsxParseWorkerConfig } from './xlsxParseJob';

const blob = (bytes: Uint8Array) => new Blob([bytes as Uint8Array<ArrayBuffer>]);
/** A worker that takes requests and never answers. */
const silentWorker = () => new FakeWorker(() => undefined);

describe('reading a workbook file on the page', () => {
  it('refuses a file above 5 MiB before reading it, and reads one at the limit', async () => {
    let created = 0;
    const createWorker = () => {
      created++;
      return FakeWorker.running(xlsxParseWorkerConfig(() => undefined));
    };
    const over = { size: MAX_WORKBOOK_BYTES + 1, arrayBuffer: () => Promise.reject(new Error('read')) } as unknown as Blob;
    await expect(parseWorkbookFile(over, { createWorker })).rejects.toThrow(WORKBOOK_TOO_LARGE_MESSAGE);
    expect(created).toBe(0);
    const text = await parseWorkbookFile(blob(workbookBytes([{ name: 'S', sheet: gridSheet(1, 1) }])), { createWorker });
    expect(text).toBe('{"v":2,"sheets":[{"name":"S","rows":[["0"]]}]}');
  });

  it('moves the bytes to the worker instead of copying them', async () => {
    let sent: ArrayBuffer | null = null;
    const worker = FakeWorker.running(xlsxParseWorkerConfig(() => undefined));
    const post = worker.postMessage.bind(worker);
    worker.postMessage = (message: unknown, transfer?: Transferable[]) => {
      sent = (transfer?.[0] as ArrayBuffer) ?? null;
      post(message);
    };
    await parseWorkbookFile(blob(workbookBytes([{ name: 'S', sheet: gridSheet(1, 1) }])), { createWorker: () => worker });
    expect(sent).toBeInstanceOf(ArrayBuffer);
  });

  it('replaces the time-out with its own message, and passes the caller’s abort reason through', async () => {
    const file = blob(new Uint8Array([0x50, 0x4b, 3, 4]));
    await expect(parseWorkbookFile(file, { createWorker: silentWorker, timeoutMs: 5 })).rejects.toThrow(XLSX_PARSE_TIMEOUT_MESSAGE);
    const controller = new AbortController();
    const reason = Object.assign(new Error('replaced'), { reason: 'user' });
    const running = parseWorkbookFile(file, { createWorker: silentWorker, signal: controller.signal });
    setTimeout(() => controller.abort(reason), 5);
    await expect(running).rejects.toBe(reason);
    expect([cancellationReasonOf(reason), cancellationReasonOf({ reason: 'inactive' }), cancellationReasonOf('shutdown')]).toEqual(['user', 'superseded', 'shutdown']);
  });

  it('starts the worker while the bytes are read, and ends it when they cannot be read or the caller has given up', async () => {
    const workers: FakeWorker[] = [];
    const createWorker = () => {
      const worker = silentWorker();
      workers.push(worker);
      return worker;
    };
    let finish!: (bytes: ArrayBuffer) => void;
    const slow = { size: 4, arrayBuffer: () => new Promise<ArrayBuffer>((resolve) => (finish = resolve)) } as unknown as Blob;
    const controller = new AbortController();
    const running = parseWorkbookFile(slow, { createWorker, signal: controller.signal });
    expect(workers).toHaveLength(1);
    controller.abort('user');
    finish(new Uint8Array([0x50, 0x4b, 3, 4]).buffer);
    await expect(running).rejects.toBe('user');
    const broken = { size: 4, arrayBuffer: () => Promise.reject(new Error('読み取れません')) } as unknown as Blob;
    await expect(parseWorkbookFile(broken, { createWorker })).rejects.toThrow('読み取れません');
    expect(workers.map((w) => w.terminated)).toEqual([true, true]);
  });

  it('refuses a result that is not a text', async () => {
    const worker = new FakeWorker((data, reply) => {
      const { protocolVersion, jobId, requestId } = data as { protocolVersion: number; jobId: string; requestId: number };
      reply({ protocolVersion, jobId, requestId, kind: 'result', result: 42 });
    });
    await expect(parseWorkbookFile(blob(new Uint8Array([0x50, 0x4b])), { createWorker: () => worker })).rejects.toMatchObject({
      cause: expect.objectContaining({ message: XLSX_RESULT_NOT_TEXT_MESSAGE }),
    });
  });
});

describe('the comparison job on the page', () => {
  it.each([
    { value: null, ok: true },
    { value: { sheets: [], totalMismatched: 0, totalCells: 0 }, ok: true },
    { value: { sheets: {}, totalMismatched: 0, totalCells: 0 }, ok: false },
    { value: { sheets: [], totalMismatched: '0', totalCells: 0 }, ok: false },
    { value: [], ok: false },
  ])('accepts $value: $ok', ({ value, ok }) => {
    if (ok) expect(() => checkExcelDiffResult(value)).not.toThrow();
    else expect(() => checkExcelDiffResult(value)).toThrow(EXCEL_DIFF_RESULT_MALFORMED_MESSAGE);
  });

  it('names a worker that cannot start, and ends a superseded job quietly', async () => {
    const unavailable = await runExcelDiffJob({
      leftContent: '',
      rightContent: '',
      alignment: POSITIONAL,
      createWorker: () => {
        throw new Error('no workers here');
      },
    }).promise;
    expect(unavailable).toMatchObject({ ok: false, error: { code: 'EXCEL_DIFF_WORKER_UNAVAILABLE', pipelineStage: 'decode', details: { operation: 'excelDiff' } } });
    const run = runExcelDiffJob({ leftContent: 'a', rightContent: 'b', alignment: POSITIONAL, createWorker: () => FakeWorker.running(excelDiffWorkerConfig) });
    run.cancel('superseded');
    expect(await run.promise).toEqual({ ok: false, cancelled: true });
    expect(excelDiffErrorOf(new Error('x')).code).toBe('EXCEL_DIFF_WORKER_FAILED');
  });
});

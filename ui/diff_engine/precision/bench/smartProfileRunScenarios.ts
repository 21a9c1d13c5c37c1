// Workloads of the smart profile run benchmark; each runs in its own process so peak memory is its own.
import { runTextPrecisionProfile } from '../profileRun';
import { BUILT_IN_PROFILES } from '../profiles';

const smart = BUILT_IN_PROFILES.find((p) => p.settings.precision === 'smart')!;

/** Deterministic prose-and-code-like lines of about 60 code units. */
function line(i: number, variant = 0): string {
  const words = ['const', 'value', 'total', 'item', 'price', 'count', '結果', 'を', '計算', 'する', 'return', 'if'];
  const pick = (k: number) => words[(i * 7 + k * 13 + variant * 5) % words.length];
  return `${pick(0)} ${pick(1)}_${i} = ${pick(2)}(${pick(3)}, ${i % 97}) // ${pick(4)} ${pick(5)} ${variant ? 'edited' : 'line'} ${i}`;
}

function texts(lines: number, changed: (i: number) => boolean, options: { insertBlock?: number } = {}): { left: string; right: string } {
  const left: string[] = [];
  const right: string[] = [];
  for (let i = 0; i < lines; i++) {
    left.push(line(i));
    right.push(changed(i) ? line(i, 1) : line(i));
  }
  if (options.insertBlock) {
    const at = Math.floor(lines / 2);
    right.splice(at, 0, ...Array.from({ length: options.insertBlock }, (_, k) => line(lines + k, 2)));
  }
  return { left: `${left.join('\n')}\n`, right: `${right.join('\n')}\n` };
}

function every(n: number, offset = 0): (i: number) => boolean {
  return (i) => i % n === offset;
}

export const SCENARIOS: Record<string, { describe: string; make: () => { left: string; right: string } }> = {
  'one-megabyte-one-percent': {
    describe: '約 1 MB の対、行の 1 % を変更',
    make: () => {
      const n = Math.round(1_000_000 / (line(0).length + 1));
      return texts(n, every(100, 37));
    },
  },
  'max-lines-scattered-accepted': {
    describe: '各 100,000 行、散在する 900 行を変更（行比較の上限内）',
    make: () => texts(100_000, every(111, 5)),
  },
  'max-lines-inserted-block': {
    describe: '95,904 行対 100,000 行、4,096 行を一塊で挿入（行編集 4,096）',
    make: () => texts(95_904, () => false, { insertBlock: 4096 }),
  },
  'line-endings-converted': {
    describe: '各 40,000 行、すべての改行を CR LF から LF に変換',
    make: () => {
      const { left } = texts(40_000, () => false);
      return { left: left.replace(/\n/g, '\r\n'), right: left };
    },
  },
  'max-lines-scattered-refused': {
    describe: '各 100,000 行、散在する 2,048 行を変更（行編集 4,096、行比較の上限で拒否）',
    make: () => texts(100_000, (i) => i % 48 === 7 && i < 48 * 2048),
  },
};

export function runScenario(name: string): Record<string, unknown> {
  const scenario = SCENARIOS[name];
  const { left, right } = scenario.make();
  (globalThis as { gc?: () => void }).gc?.();
  const heapBefore = process.memoryUsage().heapUsed;
  const started = performance.now();
  let outcome: string;
  let rows = 0;
  try {
    const result = runTextPrecisionProfile({ leftText: left, rightText: right, profile: smart, ignoreWhitespace: false });
    rows = result.lines.length;
    outcome = `ok (${String(result.profileEvidence?.changeCount)} changes)`;
  } catch (error) {
    outcome = `refused: ${error instanceof Error ? error.message : String(error)}`;
  }
  const ms = performance.now() - started;
  return {
    scenario: name,
    describe: scenario.describe,
    leftCodeUnits: left.length,
    rightCodeUnits: right.length,
    ms: Math.round(ms),
    rows,
    outcome,
    peakRssMiB: Math.round(process.resourceUsage().maxRSS / 1024),
    heapAfterMiB: Math.round((process.memoryUsage().heapUsed - heapBefore) / 1024 / 1024),
  };
}

const requested = process.argv[2];
if (requested && SCENARIOS[requested]) console.log(JSON.stringify(runScenario(requested)));

// Generated texts for the line diff benchmark: code-like lines, nearly all distinct, with a
// given share of lines edited in place on the right side.
const WORDS = ['const', 'value', 'return', 'index', 'result', 'left', 'right', 'line', 'count', 'if', 'else', 'for', 'await', 'items', 'map', 'push', '=', '+', '(', ')', '{', '}', ';', 'null', 'true'];

export function seededRandom(seed: number): (n: number) => number {
  let state = seed >>> 0;
  return (n) => {
    // xorshift32: fast, deterministic, good enough to vary lines.
    state ^= state << 13;
    state ^= state >>> 17;
    state ^= state << 5;
    return (state >>> 0) % n;
  };
}

export interface GeneratedPair {
  left: string;
  right: string;
  lines: number;
  changedLines: number;
}

/** Two texts of about `codeUnits` each; `changedShare` of the right side's lines differ. */
export function generatePair(codeUnits: number, changedShare: number, seed = 1): GeneratedPair {
  const random = seededRandom(seed);
  const lines: string[] = [];
  let length = 0;
  while (length < codeUnits) {
    const indent = '  '.repeat(random(4));
    const count = 3 + random(6);
    const words: string[] = [];
    for (let i = 0; i < count; i++) words.push(WORDS[random(WORDS.length)]);
    // A number keeps lines distinct, as real code mostly is.
    const line = `${indent}${words.join(' ')} ${lines.length}`;
    lines.push(line);
    length += line.length + 1;
  }
  const right = lines.slice();
  const changedLines = Math.max(1, Math.round(lines.length * changedShare));
  const step = Math.floor(lines.length / changedLines);
  for (let i = 0; i < changedLines; i++) {
    const at = i * step + random(step);
    right[at] = `${right[at]} // edited`;
  }
  return { left: `${lines.join('\n')}\n`, right: `${right.join('\n')}\n`, lines: lines.length, changedLines };
}

/** `lines` code-like lines a side with `changedLines` of them edited in place, spread evenly. */
export function generateLinePair(lines: number, changedLines: number, seed = 1): GeneratedPair {
  const random = seededRandom(seed);
  const left: string[] = [];
  for (let i = 0; i < lines; i++) {
    const words: string[] = [];
    for (let k = 0, count = 3 + random(6); k < count; k++) words.push(WORDS[random(WORDS.length)]);
    left.push(`${'  '.repeat(random(4))}${words.join(' ')} ${i}`);
  }
  const right = left.slice();
  const step = Math.floor(lines / changedLines);
  for (let i = 0; i < changedLines; i++) right[i * step + random(step)] += ' // edited';
  return { left: `${left.join('\n')}\n`, right: `${right.join('\n')}\n`, lines, changedLines };
}

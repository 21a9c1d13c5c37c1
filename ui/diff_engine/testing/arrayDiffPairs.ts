// Token pairs for comparing the array diff port with jsdiff: seeded random ones and the shapes
// where Myers searches tie or degenerate. Shared by the differential test and its long benchmark.

export interface TokenPair {
  name: string;
  left: string[];
  right: string[];
}

/** xorshift32, returning integers in [0, n). */
export function seededRandom(seed: number): (n: number) => number {
  let state = seed >>> 0 || 1;
  return (n) => {
    state ^= state << 13;
    state ^= state >>> 17;
    state ^= state << 5;
    return n <= 0 ? 0 : (state >>> 0) % n;
  };
}

function randomTokens(random: (n: number) => number, length: number, alphabet: string[]): string[] {
  return Array.from({ length }, () => alphabet[random(alphabet.length)]);
}

/** A copy of `tokens` with a few insertions, deletions and replacements. */
function mutate(random: (n: number) => number, tokens: string[], alphabet: string[], edits: number): string[] {
  const out = tokens.slice();
  for (let k = 0; k < edits; k++) {
    const at = random(out.length + 1);
    const op = random(3);
    if (op === 0 || out.length === 0) out.splice(at, 0, alphabet[random(alphabet.length)]);
    else if (op === 1) out.splice(Math.min(at, out.length - 1), 1);
    else out[Math.min(at, out.length - 1)] = alphabet[random(alphabet.length)];
  }
  return out;
}

const LETTERS = 'abcdefghijklmnopqrstuvwxyz'.split('');

/** `count` pairs of up to ~60 tokens over alphabets of 1 to 12 symbols, unrelated or one edited from the other. */
export function* randomPairs(count: number, seed: number, maxLength = 60): Generator<TokenPair> {
  const random = seededRandom(seed);
  for (let i = 0; i < count; i++) {
    const alphabet = LETTERS.slice(0, 1 + random(12));
    const left = randomTokens(random, random(maxLength + 1), alphabet);
    const shape = random(4);
    let right: string[];
    if (shape === 0) right = randomTokens(random, random(maxLength + 1), alphabet);
    else if (shape === 3) {
      // Shared head and tail around unrelated middles: prefix and suffix handling.
      const head = randomTokens(random, random(8), alphabet);
      const tail = randomTokens(random, random(8), alphabet);
      right = [...head, ...randomTokens(random, random(maxLength >> 1), alphabet), ...tail];
      left.splice(0, 0, ...head);
      left.push(...tail);
    } else right = mutate(random, left, alphabet, 1 + random(shape === 1 ? 3 : 12));
    yield random(2) ? { name: `random ${i}`, left, right } : { name: `random ${i} swapped`, left: right, right: left };
  }
}

/**
 * `count` pairs of mostly distinct tokens (as lines of real texts are) with a few repeated ones,
 * the right side edited, with lines inserted, removed, replaced and blocks moved: a known script
 * then comes close to the shortest, and the search leaves out the diagonals beyond its reach.
 */
export function* distinctPairs(count: number, seed: number, maxLength = 120, minLength = 5): Generator<TokenPair> {
  const random = seededRandom(seed);
  for (let p = 0; p < count; p++) {
    const length = minLength + random(Math.max(1, maxLength - minLength));
    const left = Array.from({ length }, (_, i) => (random(5) === 0 ? ['x', 'y', '}'][random(3)] : `t${i}`));
    const right = left.slice();
    for (let k = random(Math.max(6, length >> 3)); k > 0; k--) {
      const at = random(right.length + 1);
      const op = random(4);
      if (op === 0) right.splice(at, 0, random(2) ? `new${k}` : 'x');
      else if (op === 1) right.splice(at, 1 + random(3));
      else if (op === 2) right[Math.min(at, right.length - 1)] = `edited${k}`;
      else right.splice(random(right.length + 1), 0, ...right.splice(at, 1 + random(8)));
    }
    yield random(2) ? { name: `distinct ${p}`, left, right } : { name: `distinct ${p} swapped`, left: right, right: left };
  }
}

const repeat = (token: string, n: number): string[] => Array.from({ length: n }, () => token);

/** Pairs of known hard or degenerate shapes, small enough for jsdiff to answer quickly. */
export function* adversarialPairs(): Generator<TokenPair> {
  const random = seededRandom(4242);
  const sizes = [0, 1, 2, 3, 7, 40, 150];
  for (const n of sizes) {
    for (const m of sizes) {
      yield { name: `equal tokens a×${n} vs a×${m}`, left: repeat('a', n), right: repeat('a', m) };
      yield { name: `disjoint a×${n} vs b×${m}`, left: repeat('a', n), right: repeat('b', m) };
      yield { name: `blank lines ${n} vs ${m}`, left: repeat('', n), right: repeat('', m) };
      yield { name: `distinct disjoint ${n} vs ${m}`, left: Array.from({ length: n }, (_, i) => `l${i}`), right: Array.from({ length: m }, (_, i) => `r${i}`) };
      yield { name: `alternating ${n} vs ${m}`, left: Array.from({ length: n }, (_, i) => (i % 2 ? 'a' : 'b')), right: Array.from({ length: m }, (_, i) => (i % 3 ? 'a' : 'b')) };
    }
  }
  const numbered = Array.from({ length: 300 }, (_, i) => `line ${i}\n`);
  yield { name: 'identical 300', left: numbered, right: numbered.slice() };
  yield { name: 'reversed 300', left: numbered, right: numbered.slice().reverse() };
  yield { name: 'rotated by one', left: numbered, right: [...numbered.slice(1), numbered[0]] };
  yield { name: 'block moved', left: numbered, right: [...numbered.slice(100, 200), ...numbered.slice(0, 100), ...numbered.slice(200)] };
  yield { name: 'every line ending converted', left: numbered, right: numbered.map((l) => l.replace('\n', '\r\n')) };
  yield { name: 'half the endings converted', left: numbered, right: numbered.map((l, i) => (i % 2 ? l.replace('\n', '\r\n') : l)) };
  yield { name: 'CR LF, LF and CR mixed', left: numbered.map((l, i) => l.replace('\n', ['\n', '\r\n', '\r'][i % 3])), right: numbered.map((l, i) => l.replace('\n', ['\r', '\n', '\r\n'][i % 3])) };
  const long = 'x'.repeat(100_000);
  yield { name: 'one long line', left: [long], right: [`${long}y`] };
  yield { name: 'one long line kept among edits', left: ['a', long, 'b'], right: ['c', long, 'd', 'e'] };
  yield { name: 'one side empty', left: numbered, right: [] };
  yield { name: 'other side empty', left: [], right: numbered };
  yield { name: 'shared only the blank lines', left: numbered.map((l, i) => (i % 10 ? l : '\n')), right: numbered.map((l, i) => (i % 10 ? `other ${l}` : '\n')) };
  yield { name: 'one shared line in the middle', left: [...repeat('a', 80), 'shared', ...repeat('a', 80)], right: [...repeat('b', 90), 'shared', ...repeat('b', 70)] };
  yield { name: 'one shared line at the ends', left: ['shared', ...repeat('a', 100)], right: [...repeat('b', 100), 'shared'] };
  for (const alphabet of [2, 3]) {
    const symbols = LETTERS.slice(0, alphabet);
    for (let k = 0; k < 5; k++) {
      const left = randomTokens(random, 250 + random(100), symbols);
      yield { name: `ties over ${alphabet} symbols ${k}`, left, right: mutate(random, left, symbols, 40) };
      yield { name: `unrelated over ${alphabet} symbols ${k}`, left, right: randomTokens(random, 250 + random(100), symbols) };
    }
  }
  for (let k = 0; k < 10; k++) {
    const left = Array.from({ length: 800 }, (_, i) => `code ${i % 90} ${random(3)}`);
    yield { name: `code-like lines ${k}`, left, right: mutate(random, left, left.slice(0, 50), 60) };
  }
}

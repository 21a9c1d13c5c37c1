// Generated sheets for the spreadsheet benchmarks: a header row, an id column, numbers,
// short texts and dates, with a fixed seed so every run compares the same pair.

function random(seed: number): () => number {
  let state = seed >>> 0;
  return () => {
    state = (Math.imul(state, 1664525) + 1013904223) >>> 0;
    return state / 2 ** 32;
  };
}

const WORDS = ['東京', '大阪', '名古屋', '札幌', '福岡', 'りんご', 'みかん', 'ぶどう', 'alpha', 'beta', 'gamma', 'delta'];

export function generateRows(rows: number, cols: number, seed = 7): string[][] {
  const next = random(seed);
  const header = Array.from({ length: cols }, (_, c) => (c === 0 ? 'ID' : `列${c}`));
  const body = Array.from({ length: rows - 1 }, (_, r) =>
    Array.from({ length: cols }, (_, c) => {
      if (c === 0) return `K${String(r).padStart(6, '0')}`;
      const kind = c % 4;
      if (kind === 1) return String(Math.floor(next() * 100_000));
      if (kind === 2) return WORDS[Math.floor(next() * WORDS.length)] + String(Math.floor(next() * 100));
      if (kind === 3) return `2026-${String(1 + Math.floor(next() * 12)).padStart(2, '0')}-${String(1 + Math.floor(next() * 28)).padStart(2, '0')}`;
      return (next() * 1000).toFixed(2);
    }),
  );
  return [header, ...body];
}

/**
 * The right side: `inserted` new rows spread through the sheet (so positional comparison
 * shifts everything below the first) and `edited` cells changed in place.
 */
export function editedCopy(rows: string[][], inserted: number, edited: number, seed = 11): string[][] {
  const next = random(seed);
  const out = rows.map((row) => row.slice());
  for (let k = 0; k < edited; k++) {
    const r = 1 + Math.floor(next() * (out.length - 1));
    const c = 1 + Math.floor(next() * (out[r].length - 1));
    out[r][c] = `${out[r][c]}*`;
  }
  for (let k = 0; k < inserted; k++) {
    const at = 1 + Math.floor(((k + 1) / (inserted + 1)) * (out.length - 1));
    out.splice(at, 0, out[at].map((v, c) => (c === 0 ? `N${String(k).padStart(6, '0')}` : `${v}+`)));
  }
  // Same size as the left: the rows pushed past the end are dropped.
  return out.slice(0, rows.length);
}

// User regular expressions run synchronously inside the worker and cannot be interrupted, so patterns whose
// matching time can grow exponentially are refused before they run: a quantified group containing another
// unbounded quantifier or an alternation ((a+)+, (a|ab)*), and back-references.

/** Compiles a user pattern with "g" plus its flags minus g and y, or returns null when invalid or unsafe. */
export function compileUserRegex(pattern: string, flags: string): RegExp | null {
  const own = [...new Set(flags.replace(/[gy]/g, ''))].join('');
  let re: RegExp;
  try {
    re = new RegExp(pattern, 'g' + own);
  } catch {
    return null;
  }
  return isBacktrackingSafe(pattern) ? re : null;
}

interface Group {
  unbounded: boolean; // an unbounded quantifier somewhere inside
  alternation: boolean;
}

/** Bounded repetitions up to this count are treated as bounded. */
const BOUNDED_REPEAT_MAX = 16;

function quantifierAt(pattern: string, k: number): { unbounded: boolean; length: number } | null {
  const c = pattern[k];
  if (c === '*' || c === '+') return { unbounded: true, length: 1 };
  if (c === '?') return { unbounded: false, length: 1 };
  if (c === '{') {
    const m = /^\{(\d+)(,(\d*))?\}/.exec(pattern.slice(k, k + 24));
    if (!m) return null;
    const max = m[2] === undefined ? Number(m[1]) : m[3] === '' ? Infinity : Number(m[3]);
    return { unbounded: max > BOUNDED_REPEAT_MAX, length: m[0].length };
  }
  return null;
}

export function isBacktrackingSafe(pattern: string): boolean {
  const stack: Group[] = [{ unbounded: false, alternation: false }];
  let i = 0;
  while (i < pattern.length) {
    const c = pattern[i];
    let closed: Group | null = null;
    if (c === '\\') {
      const next = pattern[i + 1] ?? '';
      if (/[1-9]/.test(next) || (next === 'k' && pattern[i + 2] === '<')) return false;
      i += 2;
    } else if (c === '[') {
      let k = i + 1;
      while (k < pattern.length && pattern[k] !== ']') k += pattern[k] === '\\' ? 2 : 1;
      i = k + 1;
    } else if (c === '(') {
      stack.push({ unbounded: false, alternation: false });
      i += 1;
      continue;
    } else if (c === ')') {
      closed = stack.pop() ?? null;
      if (closed === null || stack.length === 0) return false;
      if (closed.unbounded) stack[stack.length - 1].unbounded = true;
      i += 1;
    } else if (c === '|') {
      stack[stack.length - 1].alternation = true;
      i += 1;
      continue;
    } else {
      i += 1;
    }
    const q = quantifierAt(pattern, i);
    if (!q) continue;
    i += q.length;
    if (pattern[i] === '?') i += 1;
    if (q.unbounded) {
      if (closed && (closed.unbounded || closed.alternation)) return false;
      stack[stack.length - 1].unbounded = true;
    }
  }
  return true;
}

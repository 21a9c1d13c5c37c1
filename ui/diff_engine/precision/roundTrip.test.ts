// Fuzzing the strategies: the drafts of every precision must account for the whole difference. Between
// two changes both texts must read the same, so replaying the changes turns the left text into the right.
import { describe, expect, it } from 'vitest';
import type { ChangeDraft } from './changeDrafts';
import { TextMatcherResourceLimitError } from './errors';
import { defaultStrategyRegistry, runTextPrecision } from './precisionRun';
import { defaultSettings, type ProfileSettings } from './profiles';
import { projectTexts } from './textProjection';

function replay(left: string, right: string, drafts: ChangeDraft[]): string | null {
  let l = 0;
  let r = 0;
  for (const d of drafts) {
    const lr = d.locations.left[0];
    const rr = d.locations.right[0];
    const gap = rr ? rr.startOffset - r : lr!.startOffset - l;
    if (left.slice(l, l + gap) !== right.slice(r, r + gap)) return `gap before change differs at ${l}/${r}`;
    l += gap;
    r += gap;
    if (lr) {
      if (lr.startOffset !== l) return `left range starts at ${lr.startOffset}, expected ${l}`;
      l = lr.endOffset;
    }
    if (rr) {
      if (rr.startOffset !== r) return `right range starts at ${rr.startOffset}, expected ${r}`;
      r = rr.endOffset;
    }
  }
  return left.slice(l) === right.slice(r) ? null : 'tails differ';
}

const RULES: ProfileSettings['normalizationRules'] = [
  { id: 'nfkc', name: 'NFKC', enabled: true, kind: 'unicode', form: 'NFKC' },
  { id: 'date', name: '日付', enabled: true, kind: 'date', inputFormats: ['YYYY/M/D'], outputFormat: 'YYYY-MM-DD', locale: 'ja-JP' },
  { id: 'kana', name: 'かな', enabled: true, kind: 'regexReplace', pattern: 'か', flags: 'g', replacement: 'カカ' },
];

const PIECES = ['a', 'bc', ' ', '\t', '\n', '\r\n', '\r', '日本', 'かな', 'カナ', '、', '😀', '👨‍👩‍👧', '1️⃣', 'e\u0301', 'Ａ', '(', ')', ',', '_x', '42', '\u2028', '2024/1/31', '㍻', 'ｶﾞ'];

describe('strategy drafts replay the difference', () => {
  it('for random pairs under every precision and projection', () => {
    let seed = 2026;
    const next = (n: number) => {
      seed = (Math.imul(seed, 1103515245) + 12345) & 0x7fffffff;
      return seed % n;
    };
    const randomText = () => Array.from({ length: next(30) }, () => PIECES[next(PIECES.length)]).join('');
    const mutate = (text: string) => {
      const parts = [...text];
      for (let k = next(5); k >= 0; k--) {
        const at = next(parts.length + 1);
        if (next(2) === 0) parts.splice(at, 1 + next(3));
        else parts.splice(at, 0, PIECES[next(PIECES.length)]);
      }
      return parts.join('');
    };
    for (let round = 0; round < 1500; round++) {
      const left = randomText();
      const right = next(4) === 0 ? randomText() : mutate(left);
      const precision = (['smart', 'word', 'character'] as const)[round % 3];
      const settings: ProfileSettings = {
        ...defaultSettings(),
        precision,
        ignore: {
          ...defaultSettings().ignore,
          whitespace: (['none', 'changes', 'all'] as const)[next(3)],
          ignoreCase: next(3) === 0,
          ignoreLineEndings: next(3) === 0,
          ignoreBlankLines: next(3) === 0,
          patterns: next(4) === 0 ? [{ id: 'digits', pattern: '\\d+', flags: '', scope: 'content', enabled: true }] : [],
        },
        normalizationRules: RULES.filter(() => next(4) === 0),
      };
      const label = JSON.stringify({ left, right, precision, ignore: settings.ignore });
      const projection = projectTexts(left, right, settings);
      const request = {
        schemaVersion: 1 as const,
        leftText: projection.left.text,
        rightText: projection.right.text,
        settings,
        context: { sessionId: 's', leftArtifactId: 'left', rightArtifactId: 'right', detectedAt: '2026-01-01T00:00:00.000Z' },
      };
      let drafts: ChangeDraft[];
      try {
        drafts = defaultStrategyRegistry.strategies[precision]!.compare(request);
      } catch (error) {
        if (error instanceof TextMatcherResourceLimitError) continue;
        throw new Error(`${label}: ${String(error)}`);
      }
      expect(replay(request.leftText, request.rightText, drafts), label).toBeNull();
      expect(drafts.length === 0, label).toBe(request.leftText === request.rightText);

      const { rows } = runTextPrecision(left, right, settings, { sessionId: 's', detectedAt: '2026-01-01T00:00:00.000Z' });
      const contents = (key: 'leftContent' | 'rightContent') => rows.lines.map((row) => row[key]).filter((c) => c !== null);
      const lines = (text: string) => (text === '' ? [] : text.replace(/(\r\n|\r|\n)$/, '').split(/\r\n|\r|\n/));
      expect(contents('leftContent'), label).toEqual(lines(left));
      expect(contents('rightContent'), label).toEqual(lines(right));
    }
  }, 30_000);
});

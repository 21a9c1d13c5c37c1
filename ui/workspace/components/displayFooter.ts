// What the display-settings footer of a text pair says: the language of each
// side (from its file name) and how many lines each side has.
import { countLines } from '../intake/fileCard';

const LANGUAGES: Readonly<Record<string, string>> = {
  txt: 'テキスト', text: 'テキスト', log: 'ログ', md: 'Markdown', markdown: 'Markdown',
  ts: 'TypeScript', tsx: 'TypeScript (JSX)', mts: 'TypeScript', cts: 'TypeScript',
  js: 'JavaScript', jsx: 'JavaScript (JSX)', mjs: 'JavaScript', cjs: 'JavaScript',
  json: 'JSON', jsonc: 'JSON', yaml: 'YAML', yml: 'YAML', toml: 'TOML', xml: 'XML', html: 'HTML', htm: 'HTML',
  css: 'CSS', scss: 'SCSS', less: 'Less', py: 'Python', rb: 'Ruby', go: 'Go', rs: 'Rust', java: 'Java', kt: 'Kotlin',
  swift: 'Swift', c: 'C', h: 'C/C++ ヘッダー', hpp: 'C++ ヘッダー', cc: 'C++', cpp: 'C++', cxx: 'C++', cs: 'C#',
  php: 'PHP', sh: 'シェル', bash: 'シェル', zsh: 'シェル', ps1: 'PowerShell', bat: 'バッチ', sql: 'SQL',
  csv: 'CSV', tsv: 'TSV', ini: 'INI', cfg: '設定ファイル', conf: '設定ファイル', diff: 'パッチ', patch: 'パッチ',
  vue: 'Vue', svelte: 'Svelte', dart: 'Dart', lua: 'Lua', r: 'R', pl: 'Perl', scala: 'Scala', tex: 'TeX',
  pdf: 'PDF（抽出したテキスト）', docx: 'Word（抽出したテキスト）',
};

export const PLAIN_TEXT_LANGUAGE = 'テキスト';

/** The language of a file by its extension; a name without a known one is plain text. */
export function languageOf(filename: string): string {
  const name = filename.trim().toLowerCase();
  const dot = name.lastIndexOf('.');
  if (dot < 0 || dot === name.length - 1) return PLAIN_TEXT_LANGUAGE;
  const ext = name.slice(dot + 1);
  return Object.hasOwn(LANGUAGES, ext) ? LANGUAGES[ext] : PLAIN_TEXT_LANGUAGE;
}

/** One language, or both when the sides differ. */
export function pairLanguage(leftName: string, rightName: string): string {
  const left = languageOf(leftName);
  const right = languageOf(rightName);
  return left === right ? left : `${left} ↔ ${right}`;
}

/** Lines as the comparison counts them: every terminator ends one, a last unterminated piece is one more. */
export function lineCount(text: string): number {
  return countLines(text);
}

export function lineCountText(left: number, right: number): string {
  const f = (n: number) => n.toLocaleString('ja-JP');
  return left === right ? `${f(left)} 行` : `${f(left)} 行 ↔ ${f(right)} 行`;
}

// The interface's folders and who imports whom, read from the sources: the
// layout rules (no cycle between folders, the diff engine entered only through
// its index) are checked on this graph by a test.
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { dirname, join, relative, resolve, sep } from 'node:path';

/** Folders whose files are application code; tests, benches and fixtures are read too, as they import like any file. */
export const SOURCE_ROOTS = ['app', 'platform', 'diff_engine', 'structured', 'media', 'workspace'] as const;
const SOURCE_EXTENSIONS = ['.ts', '.tsx'];
const IMPORT_PATTERN = /(?:import|export)\s+(?:type\s+)?(?:[^'"]*?\sfrom\s+)?['"]([^'"]+)['"]|import\(\s*['"]([^'"]+)['"]\s*\)|new URL\(\s*['"]([^'"]+)['"]/g;

export interface ImportEdge {
  from: string;
  to: string;
}

function listSources(dir: string): string[] {
  let entries: string[];
  try {
    entries = readdirSync(dir);
  } catch {
    return [];
  }
  const files: string[] = [];
  for (const name of entries) {
    if (name === 'node_modules') continue;
    const path = join(dir, name);
    if (statSync(path).isDirectory()) files.push(...listSources(path));
    else if (SOURCE_EXTENSIONS.some((ext) => name.endsWith(ext))) files.push(path);
  }
  return files;
}

// Imports that load a module when the importing one loads: not `import type`, not `import()`, not a worker's URL.
const STATIC_IMPORT_PATTERN = /(?:^|\n)\s*(?:import|export)\s+(?!type\s)(?:[^'"]*?\sfrom\s+)?['"]([^'"]+)['"]/g;

/** The imports of one source text that are loaded with it, packages included, as written. */
export function staticImportsOf(text: string): string[] {
  return [...text.matchAll(STATIC_IMPORT_PATTERN)].map((match) => match[1]);
}

/** The package name of an import ("js-yaml", "@scope/name"), or null for a relative one. */
function packageOf(target: string): string | null {
  if (target.startsWith('.')) return null;
  const parts = target.split('/');
  return target.startsWith('@') ? parts.slice(0, 2).join('/') : parts[0];
}

/**
 * The packages a page entry loads before anything it imports on demand: what ends up in the
 * first bundle. Files are followed through their static imports only.
 */
export function packagesLoadedWith(uiRoot: string, entry: string): Set<string> {
  const packages = new Set<string>();
  const seen = new Set<string>();
  const pending = [resolve(uiRoot, entry)];
  while (pending.length > 0) {
    const file = pending.pop()!;
    if (seen.has(file) || !SOURCE_EXTENSIONS.some((ext) => file.endsWith(ext))) continue;
    seen.add(file);
    for (const target of staticImportsOf(readFileSync(file, 'utf8'))) {
      const name = packageOf(target);
      if (name !== null) packages.add(name);
      else pending.push(resolveImport(file, target));
    }
  }
  return packages;
}

/** The relative imports of one source text, as written. */
export function importsOf(text: string): string[] {
  const found: string[] = [];
  for (const match of text.matchAll(IMPORT_PATTERN)) {
    const target = match[1] ?? match[2] ?? match[3];
    if (target?.startsWith('.')) found.push(target);
  }
  return found;
}

function resolveImport(fromFile: string, target: string): string {
  const base = resolve(dirname(fromFile), target);
  for (const candidate of [base, ...SOURCE_EXTENSIONS.map((e) => base + e), ...SOURCE_EXTENSIONS.map((e) => join(base, `index${e}`))]) {
    try {
      if (statSync(candidate).isFile()) return candidate;
    } catch {
      // try the next spelling
    }
  }
  return base;
}

/** Every relative import between source files under `uiRoot`, as paths relative to it with "/" separators. */
export function readImportEdges(uiRoot: string): ImportEdge[] {
  const edges: ImportEdge[] = [];
  const norm = (path: string) => relative(uiRoot, path).split(sep).join('/');
  for (const root of SOURCE_ROOTS) {
    for (const file of listSources(join(uiRoot, root))) {
      for (const target of importsOf(readFileSync(file, 'utf8'))) {
        edges.push({ from: norm(file), to: norm(resolveImport(file, target)) });
      }
    }
  }
  return edges;
}

/**
 * The unit a file belongs to for the layout rules. The workspace, the structured
 * viewers and media are split into their rooms ("workspace/store",
 * "structured/folder"); a file placed directly in one of those three is a unit of
 * its own (the workspace's entry component sits above its rooms, the viewer
 * registry below them). Every other top folder is one unit.
 */
export function folderOf(path: string): string {
  const parts = path.split('/');
  const split = parts[0] === 'workspace' || parts[0] === 'structured' || parts[0] === 'media';
  if (!split) return parts[0];
  return parts.length <= 2 ? path : `${parts[0]}/${parts[1]}`;
}

/** The cycles of the folder graph, each as the folders along it; empty when the folders form a layered order. */
export function folderCycles(edges: readonly ImportEdge[]): string[][] {
  const graph = new Map<string, Set<string>>();
  for (const { from, to } of edges) {
    const a = folderOf(from);
    const b = folderOf(to);
    if (a === b) continue;
    if (!graph.has(a)) graph.set(a, new Set());
    if (!graph.has(b)) graph.set(b, new Set());
    graph.get(a)!.add(b);
  }
  // Tarjan's strongly connected components: every component of more than one folder is a cycle.
  let counter = 0;
  const index = new Map<string, number>();
  const low = new Map<string, number>();
  const stack: string[] = [];
  const onStack = new Set<string>();
  const cycles: string[][] = [];
  const visit = (node: string) => {
    index.set(node, counter);
    low.set(node, counter);
    counter++;
    stack.push(node);
    onStack.add(node);
    for (const next of graph.get(node) ?? []) {
      if (!index.has(next)) {
        visit(next);
        low.set(node, Math.min(low.get(node)!, low.get(next)!));
      } else if (onStack.has(next)) {
        low.set(node, Math.min(low.get(node)!, index.get(next)!));
      }
    }
    if (low.get(node) === index.get(node)) {
      const component: string[] = [];
      let member: string;
      do {
        member = stack.pop()!;
        onStack.delete(member);
        component.push(member);
      } while (member !== node);
      if (component.length > 1) cycles.push(component.sort());
    }
  };
  for (const node of [...graph.keys()].sort()) if (!index.has(node)) visit(node);
  return cycles;
}

/** Imports from `folder` into `target` that do not go through `target`'s index file. */
export function importsBypassingIndex(edges: readonly ImportEdge[], folderPrefix: string, target: string): ImportEdge[] {
  return edges.filter(
    (e) => e.from.startsWith(`${folderPrefix}/`) && e.to.startsWith(`${target}/`) && e.to !== `${target}/index.ts`,
  );
}

import { resolve } from 'node:path';
import { describe, expect, it } from 'vitest';
import { folderCycles, folderOf, importsBypassingIndex, importsOf, packagesLoadedWith, readImportEdges, staticImportsOf, type ImportEdge } from './importGraph';

const uiRoot = resolve(__dirname, '..');

describe('the interface folders', () => {
  const edges = readImportEdges(uiRoot);

  it('are read from the sources', () => {
    // A reader that finds nothing would pass every rule below.
    expect(edges.some((e) => e.from === 'app/App.tsx' && e.to === 'workspace/Workspace.tsx')).toBe(true);
  });

  it('import one another without a cycle', () => {
    expect(folderCycles(edges)).toEqual([]);
  });

  it('reach the diff engine from the workspace only through its index', () => {
    expect(importsBypassingIndex(edges, 'workspace', 'diff_engine')).toEqual([]);
  });

  it('leave the libraries only a worker or a chosen file needs out of the first page load', () => {
    const loaded = packagesLoadedWith(uiRoot, 'app/main.tsx');
    // A reader that follows nothing would pass the check below.
    expect(loaded.has('react')).toBe(true);
    expect(['js-yaml', 'mammoth', 'pdfjs-dist', 'mermaid', '@e965/xlsx'].filter((name) => loaded.has(name))).toEqual([]);
  });

  it('leave the page entry to the page: nothing imports ui/app', () => {
    expect(edges.filter((e) => e.to.startsWith('app/') && !e.from.startsWith('app/'))).toEqual([]);
  });
});

describe('the import graph checks', () => {
  const edge = (from: string, to: string): ImportEdge => ({ from, to });

  it.each([
    ['a two-room cycle', [edge('workspace/model/a.ts', 'workspace/intake/b.ts'), edge('workspace/intake/b.ts', 'workspace/model/c.ts')], [['workspace/intake', 'workspace/model']]],
    ['a three-room cycle through a loose file', [edge('workspace/store/a.ts', 'workspace/viewers.tsx'), edge('workspace/viewers.tsx', 'workspace/native/b.ts'), edge('workspace/native/b.ts', 'workspace/store/c.ts')], [['workspace/native', 'workspace/store', 'workspace/viewers.tsx']]],
    ['imports inside one room', [edge('diff_engine/a.ts', 'diff_engine/precision/b.ts'), edge('diff_engine/precision/b.ts', 'diff_engine/a.ts')], []],
    ['a layered chain', [edge('app/App.tsx', 'workspace/Workspace.tsx'), edge('workspace/Workspace.tsx', 'workspace/store/s.ts'), edge('workspace/store/s.ts', 'platform/bridge.ts')], []],
  ])('%s', (_reason, graph, cycles) => {
    expect(folderCycles(graph)).toEqual(cycles);
  });

  it('names the unit of a file', () => {
    expect(['workspace/store/a.ts', 'workspace/Workspace.tsx', 'diff_engine/precision/x.ts', 'structured/folder/deep/y.tsx'].map(folderOf)).toEqual([
      'workspace/store',
      'workspace/Workspace.tsx',
      'diff_engine',
      'structured/folder',
    ]);
  });

  it('finds the imports of a source, type-only, re-exports, dynamic and worker URLs included, but not packages', () => {
    const text = [
      "import { a } from './a';",
      "import type { B } from '../b';",
      "export * from './c';",
      "export { d } from './d';",
      "const e = import('./e');",
      "new Worker(new URL('./f.ts', import.meta.url));",
      "import React from 'react';",
      "import './styles.css';",
    ].join('\n');
    expect(importsOf(text)).toEqual(['./a', '../b', './c', './d', './e', './f.ts', './styles.css']);
  });

  it('tells the imports loaded with a source from those loaded on demand', () => {
    const text = [
      "import { a } from './a';",
      "import type { B } from '../b';",
      "import { type C, d } from 'js-yaml';",
      "export { e } from './e';",
      "export type { F } from './f';",
      "const g = import('mammoth');",
      "new Worker(new URL('./h.ts', import.meta.url));",
      "import './styles.css';",
    ].join('\n');
    expect(staticImportsOf(text)).toEqual(['./a', 'js-yaml', './e', './styles.css']);
  });
});

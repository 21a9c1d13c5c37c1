// Which files the key-order-free comparison reads as JSON or YAML. Kept apart from the
// normaliser so that the page can ask without loading the YAML library, which only the
// text diff worker needs.
export type StructuredKind = 'json' | 'yaml';

export function structuredKindOf(fileName: string): StructuredKind | null {
  const dot = fileName.lastIndexOf('.');
  if (dot < 0) return null;
  const ext = fileName.slice(dot + 1).toLowerCase();
  if (ext === 'json') return 'json';
  if (ext === 'yaml' || ext === 'yml') return 'yaml';
  return null;
}

// Canonical JSON: sorted keys and nothing that two engines could serialise differently.
import { CanonicalJsonError } from './errors';

function isPlainObject(value: object): boolean {
  const proto = Object.getPrototypeOf(value);
  return proto === Object.prototype || proto === null;
}

/** The general writer; slower, but it orders index-like keys as strings, which a plain object cannot. */
function writeCanonical(value: unknown): string {
  const active = new Set<object>();
  // Paths are built only when reporting, from the chain of keys leading here.
  const keys: Array<string | number> = [];
  const pathOf = (last?: string | number) => {
    let path = '$';
    for (const k of last === undefined ? keys : [...keys, last]) path += typeof k === 'number' ? `[${k}]` : `.${k}`;
    return path;
  };
  const write = (v: unknown): string => {
    if (v === null) return 'null';
    switch (typeof v) {
      case 'string':
        return JSON.stringify(v);
      case 'boolean':
        return v ? 'true' : 'false';
      case 'number':
        if (!Number.isFinite(v)) throw new CanonicalJsonError(pathOf(), 'non-finite number');
        return JSON.stringify(v);
      case 'object':
        break;
      default:
        throw new CanonicalJsonError(pathOf(), `unsupported ${typeof v}`);
    }
    const obj = v as object;
    if (active.has(obj)) throw new CanonicalJsonError(pathOf(), 'cycle');
    active.add(obj);
    let out: string;
    if (Array.isArray(obj)) {
      out = '[';
      for (let i = 0; i < obj.length; i++) {
        if (!(i in obj)) throw new CanonicalJsonError(pathOf(i), 'sparse array');
        keys.push(i);
        out += (i > 0 ? ',' : '') + write(obj[i]);
        keys.pop();
      }
      out += ']';
    } else {
      if (!isPlainObject(obj)) throw new CanonicalJsonError(pathOf(), 'non-plain object');
      if (Object.getOwnPropertySymbols(obj).length > 0) throw new CanonicalJsonError(pathOf(), 'symbol key');
      const descriptors = Object.getOwnPropertyDescriptors(obj);
      const names = Object.keys(descriptors).sort();
      out = '{';
      for (let k = 0; k < names.length; k++) {
        const name = names[k];
        const descriptor = descriptors[name];
        if (descriptor.get || descriptor.set) throw new CanonicalJsonError(pathOf(name), 'accessor property');
        keys.push(name);
        out += `${k > 0 ? ',' : ''}${JSON.stringify(name)}:${write(descriptor.value)}`;
        keys.pop();
      }
      out += '}';
    }
    active.delete(obj);
    return out;
  };
  return write(value);
}

const INDEX_LIKE_KEY = /^(?:0|[1-9]\d*)$/;
const INDEX_KEY_FOUND = Symbol('index-like key');

/**
 * Checks the value and copies it with its keys inserted in sorted order, so that the engine's own
 * serialiser writes it; objects keep string keys in insertion order, but index-like keys always come
 * first in numeric order, so their presence hands the value to the general writer.
 */
function sortedCopy(value: unknown): unknown {
  const active: object[] = [];
  const keys: Array<string | number> = [];
  const pathOf = (last?: string | number) => {
    let path = '$';
    for (const k of last === undefined ? keys : [...keys, last]) path += typeof k === 'number' ? `[${k}]` : `.${k}`;
    return path;
  };
  const copy = (v: unknown): unknown => {
    if (v === null || typeof v === 'string' || typeof v === 'boolean') return v;
    if (typeof v === 'number') {
      if (!Number.isFinite(v)) throw new CanonicalJsonError(pathOf(), 'non-finite number');
      return v;
    }
    if (typeof v !== 'object') throw new CanonicalJsonError(pathOf(), `unsupported ${typeof v}`);
    const obj = v as Record<string, unknown>;
    if (active.includes(obj)) throw new CanonicalJsonError(pathOf(), 'cycle');
    active.push(obj);
    let result: unknown;
    if (Array.isArray(obj)) {
      const out = new Array<unknown>(obj.length);
      for (let i = 0; i < obj.length; i++) {
        if (!(i in obj)) throw new CanonicalJsonError(pathOf(i), 'sparse array');
        keys.push(i);
        out[i] = copy(obj[i]);
        keys.pop();
      }
      result = out;
    } else {
      if (!isPlainObject(obj)) throw new CanonicalJsonError(pathOf(), 'non-plain object');
      if (Object.getOwnPropertySymbols(obj).length > 0) throw new CanonicalJsonError(pathOf(), 'symbol key');
      const out: Record<string, unknown> = {};
      for (const name of Object.keys(obj).sort()) {
        const descriptor = Object.getOwnPropertyDescriptor(obj, name)!;
        if (descriptor.get || descriptor.set) throw new CanonicalJsonError(pathOf(name), 'accessor property');
        if (INDEX_LIKE_KEY.test(name)) throw INDEX_KEY_FOUND;
        keys.push(name);
        out[name] = copy(descriptor.value);
        keys.pop();
      }
      result = out;
    }
    active.pop();
    return result;
  };
  return copy(value);
}

export function canonicalJson(value: unknown): string {
  let copy: unknown;
  try {
    copy = sortedCopy(value);
  } catch (error) {
    if (error === INDEX_KEY_FOUND) return writeCanonical(value);
    throw error;
  }
  return JSON.stringify(copy);
}

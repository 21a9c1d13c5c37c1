// Canonical JSON: sorted keys and nothing that two engines could serialise differently.
import { CanonicalJsonError } from './errors';

function isPlainObject(value: object): boolean {
  const proto = Object.getPrototypeOf(value);
  return proto === Object.prototype || proto === null;
}

export function canonicalJson(value: unknown): string {
  const active = new Set<object>();
  const out: string[] = [];
  const write = (v: unknown, path: string): void => {
    if (v === null) {
      out.push('null');
      return;
    }
    switch (typeof v) {
      case 'string':
        out.push(JSON.stringify(v));
        return;
      case 'boolean':
        out.push(v ? 'true' : 'false');
        return;
      case 'number':
        if (!Number.isFinite(v)) throw new CanonicalJsonError(path, 'non-finite number');
        out.push(JSON.stringify(v));
        return;
      case 'object':
        break;
      default:
        throw new CanonicalJsonError(path, `unsupported ${typeof v}`);
    }
    const obj = v as object;
    if (active.has(obj)) throw new CanonicalJsonError(path, 'cycle');
    active.add(obj);
    if (Array.isArray(obj)) {
      out.push('[');
      for (let i = 0; i < obj.length; i++) {
        if (!Object.prototype.hasOwnProperty.call(obj, i)) throw new CanonicalJsonError(`${path}[${i}]`, 'sparse array');
        if (i > 0) out.push(',');
        write(obj[i], `${path}[${i}]`);
      }
      out.push(']');
    } else {
      if (!isPlainObject(obj)) throw new CanonicalJsonError(path, 'non-plain object');
      if (Object.getOwnPropertySymbols(obj).length > 0) throw new CanonicalJsonError(path, 'symbol key');
      const keys = Object.keys(obj).sort();
      out.push('{');
      keys.forEach((key, k) => {
        const descriptor = Object.getOwnPropertyDescriptor(obj, key)!;
        if (descriptor.get || descriptor.set) throw new CanonicalJsonError(`${path}.${key}`, 'accessor property');
        if (k > 0) out.push(',');
        out.push(JSON.stringify(key), ':');
        write(descriptor.value, `${path}.${key}`);
      });
      out.push('}');
    }
    active.delete(obj);
  };
  write(value, '$');
  return out.join('');
}

// Runs in its own test process: the guard freezes that process's base objects for good,
// as it does in the reader worker.
import { describe, expect, it } from 'vitest';
import { readWorkbookRecord } from './recordText';
import { rewritePart, sheetFrom, workbookBytes } from './testWorkbooks';
import { workbookRecordText, workbookRecordTextOf } from './xlsxParse';
import { freezeBaseObjects } from './xlsxParseJob';

/** A workbook whose parts carry `__proto__` and `constructor` as sheet names, attributes and keys. */
function craftedWorkbook(key: '__proto__' | 'constructor'): Uint8Array {
  const plain = workbookBytes([{ name: 'S', sheet: sheetFrom([['a', 1]]) }]);
  const sheet = rewritePart(plain, 'xl/worksheets/sheet1.xml', (xml) =>
    xml.replace('<c r="A1"', `<c ${key}="polluted" r="A1"`).replace('</sheetData>', `<row r="3" ${key}="polluted"/></sheetData>`),
  );
  return rewritePart(sheet, 'xl/workbook.xml', (xml) => xml.replace('name="S"', 'name="__proto__"'));
}

describe('the freeze guard of the reader worker', () => {
  it('keeps Object.prototype untouched while a crafted workbook is read, and the reader still works', async () => {
    freezeBaseObjects();
    const text = workbookRecordText(craftedWorkbook('__proto__'));
    // The fast reader runs under the same guard and gives the same record.
    expect(await workbookRecordTextOf(craftedWorkbook('__proto__'))).toBe(text);
    await workbookRecordTextOf(craftedWorkbook('constructor')).catch((error: unknown) => expect(error).toBeInstanceOf(Error));
    const record = readWorkbookRecord(text);
    expect(record?.sheets.map((s) => s.name)).toEqual(['__proto__']);
    expect(record?.sheets[0].rows[0]).toEqual(['a', '1']);
    expect(Object.getOwnPropertyNames(Object.prototype)).not.toContain('polluted');
    expect(({} as Record<string, unknown>).polluted).toBeUndefined();
    // What a polluting write does once the guard is on: nothing reaches the shared prototype.
    expect(() => {
      'use strict';
      (({}) as { __proto__: Record<string, unknown> }).__proto__.polluted = true;
    }).toThrow(TypeError);
    expect(({} as Record<string, unknown>).polluted).toBeUndefined();
    // A "constructor" attribute cannot be written over the frozen prototype's; whatever the
    // reader makes of that sheet, the prototype stays as it was.
    try {
      workbookRecordText(craftedWorkbook('constructor'));
    } catch (error) {
      expect(error).toBeInstanceOf(Error);
    }
    expect(({} as Record<string, unknown>).polluted).toBeUndefined();
    expect(({}).constructor).toBe(Object);
    expect(Object.isFrozen(Array.prototype) && Object.isFrozen(Function.prototype)).toBe(true);
  });
});

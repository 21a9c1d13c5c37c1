// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import { isTextEntryTarget, navigationKey } from './keys';

const key = (k: string, mods: Partial<{ shiftKey: boolean; altKey: boolean; ctrlKey: boolean; metaKey: boolean }> = {}) => ({
  key: k,
  shiftKey: false,
  altKey: false,
  ctrlKey: false,
  metaKey: false,
  ...mods,
});

describe('navigation keys', () => {
  it.each([
    ['F7', key('F7'), 'next'],
    ['Shift+F7', key('F7', { shiftKey: true }), 'previous'],
    ['Alt+↓', key('ArrowDown', { altKey: true }), 'next'],
    ['Alt+↑', key('ArrowUp', { altKey: true }), 'previous'],
    ['a plain arrow scrolls instead', key('ArrowDown'), null],
    ['Ctrl+F7 is left to others', key('F7', { ctrlKey: true }), null],
    ['Alt+Shift+↓ (selection extension) is left alone', key('ArrowDown', { altKey: true, shiftKey: true }), null],
    ['another function key', key('F8'), null],
  ])('%s', (_why, event, expected) => {
    expect(navigationKey(event)).toBe(expected);
  });
});

describe('text entry targets', () => {
  const make = (html: string) => {
    document.body.innerHTML = html;
    return document.body.querySelector('[data-t]');
  };
  it.each([
    ['a text area', '<textarea data-t></textarea>', true],
    ['a text input', '<input data-t type="text">', true],
    ['a checkbox', '<input data-t type="checkbox">', false],
    ['a button', '<button data-t>x</button>', false],
    ['inside an editable region', '<div contenteditable="true"><span data-t>x</span></div>', true],
    ['a plain element', '<div data-t></div>', false],
  ])('%s', (_why, html, expected) => {
    expect(isTextEntryTarget(make(html))).toBe(expected);
  });
});

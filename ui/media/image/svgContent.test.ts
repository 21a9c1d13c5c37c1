// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import { hasDisabledSvgContent, withoutDisabledSvgContent } from './svgContent';

const svg = (body: string) => `<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="16" height="16">${body}</svg>`;

describe('what an SVG holds beyond its drawing', () => {
  it.each([
    ['a plain drawing', svg('<rect width="16" height="16" fill="#3366cc"/>'), false],
    ['a gradient used by its id', svg('<linearGradient id="g"/><rect fill="url(#g)" width="4" height="4"/><use href="#g"/><use xlink:href=\'#g\'/>'), false],
    ['an embedded picture', svg('<image href="data:image/png;base64,iVBORw0KGgo=" width="4" height="4"/>'), false],
    ['text that mentions a handler and a script', svg('<text>one = 1, the script of the play</text>'), false],
    ['a script element', svg('<script>alert(1)</script>'), true],
    ['a namespaced script element', svg('<svg:script href="#x"/>'), true],
    ['an event handler', svg('<rect width="4" height="4" onload="alert(1)"/>'), true],
    ['an outside image', svg('<image href="https://example.com/a.png"/>'), true],
    ['an outside image by xlink and a relative path', svg("<image xlink:href='pictures/a.png'/>"), true],
    ['an outside font in a style', svg('<style>@font-face { src: url(https://example.com/f.woff) }</style>'), true],
    ['an outside style sheet', svg('<style>@import "other.css";</style>'), true],
  ])('%s', (_why, text, expected) => {
    expect(hasDisabledSvgContent(text)).toBe(expected);
  });
});

describe('an SVG made safe to draw', () => {
  it('drops scripts, handlers and outside pictures, and keeps the drawing and its own references', () => {
    const safe = withoutDisabledSvgContent(
      svg(
        '<script>alert(1)</script><rect id="r" width="16" height="16" fill="#3366cc" onload="alert(2)"/>' +
          '<image href="https://example.com/a.png" width="16" height="16"/><image xlink:href="pictures/b.png"/>' +
          '<use href="#r"/><image href="data:image/png;base64,iVBORw0KGgo="/><a href="https://example.com/"><rect x="4" y="4" width="4" height="4" fill="red"/></a>',
      ),
    );
    expect(hasDisabledSvgContent(safe)).toBe(false);
    const drawn = new DOMParser().parseFromString(safe, 'image/svg+xml');
    expect([...drawn.getElementsByTagName('rect')].map((r) => r.getAttribute('fill'))).toEqual(['#3366cc', 'red']);
    expect([...drawn.getElementsByTagName('image')].map((i) => i.getAttribute('href'))).toEqual(['data:image/png;base64,iVBORw0KGgo=']);
    expect(drawn.getElementsByTagName('use')).toHaveLength(1);
    expect(drawn.documentElement.getAttribute('width')).toBe('16');
  });

  it('leaves text that is no SVG as it is, for the decoder to refuse', () => {
    expect(withoutDisabledSvgContent('<svg><rect></svg>')).toBe('<svg><rect></svg>');
  });
});

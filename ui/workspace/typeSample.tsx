// Type set out of sight ahead of the draw that first needs it. WebKitGTK prepares each face,
// size and weight on its first use (several milliseconds apiece, the Japanese fallback
// included); a view about to draw text it has not drawn yet sets that text here while the page
// waits, one line a frame, so that neither the preparation nor the later first draw holds the page.
import { useEffect, useState } from 'react';

export interface TypeSampleLine {
  /** Classes whose rules give the line the font of the text it stands for. */
  className?: string;
  text: string;
  as?: 'span' | 'h3' | 'h4' | 'pre';
}

export function TypeSample({ className, lines }: { className: string; lines: readonly TypeSampleLine[] }) {
  const [shown, setShown] = useState(0);
  useEffect(() => {
    if (shown >= lines.length || typeof requestAnimationFrame !== 'function') return undefined;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const frame = requestAnimationFrame(() => {
      timer = setTimeout(() => setShown((n) => n + 1), 0);
    });
    return () => {
      cancelAnimationFrame(frame);
      if (timer !== undefined) clearTimeout(timer);
    };
  }, [shown, lines.length]);
  return (
    <div className={className} aria-hidden="true">
      {lines.slice(0, shown).map(({ className: lineClass, text, as: Tag = 'span' }, i) => (
        <Tag key={i} className={lineClass}>
          {text}
        </Tag>
      ))}
    </div>
  );
}

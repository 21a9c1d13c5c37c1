// Which part of an image shows in a pane at the current zoom and pan, and from which of its
// smaller copies to draw it: drawing costs what is on screen, never the whole 64-Mpx image.

export interface View {
  zoom: number;
  /** Where the image's top-left corner sits in the pane, in CSS pixels. */
  x: number;
  y: number;
}

export interface Placement {
  sx: number;
  sy: number;
  sw: number;
  sh: number;
  dx: number;
  dy: number;
  dw: number;
  dh: number;
}

/**
 * The source rectangle of a bitmap that stands for an image of imageWidth × imageHeight (the bitmap
 * may be a smaller copy of it), and where that rectangle lands in a pane; null when none of it shows.
 */
export function placement(view: View, pane: { width: number; height: number }, image: { width: number; height: number }, bitmap: { width: number; height: number }): Placement | null {
  const x0 = Math.max(0, -view.x / view.zoom);
  const y0 = Math.max(0, -view.y / view.zoom);
  const x1 = Math.min(image.width, (pane.width - view.x) / view.zoom);
  const y1 = Math.min(image.height, (pane.height - view.y) / view.zoom);
  if (x1 <= x0 || y1 <= y0) return null;
  const fx = bitmap.width / image.width;
  const fy = bitmap.height / image.height;
  const sx = Math.floor(x0 * fx);
  const sy = Math.floor(y0 * fy);
  const sw = Math.min(bitmap.width, Math.ceil(x1 * fx)) - sx;
  const sh = Math.min(bitmap.height, Math.ceil(y1 * fy)) - sy;
  return { sx, sy, sw, sh, dx: view.x + (sx / fx) * view.zoom, dy: view.y + (sy / fy) * view.zoom, dw: (sw / fx) * view.zoom, dh: (sh / fy) * view.zoom };
}

/** The smallest of the copies (each given by how many times smaller it is) that still has a pixel for every device pixel on screen. */
export function levelFor(scales: readonly number[], zoom: number, devicePixelRatio = 1): number {
  const limit = 1 / (zoom * devicePixelRatio);
  let chosen = 0;
  for (let i = 0; i < scales.length; i++) if (scales[i] <= limit) chosen = i;
  return chosen;
}

/** The mask level for the highlight: its cells are at least a screen pixel wide, so there are no more of them than screen pixels. */
export function maskLevelFor(scales: readonly number[], zoom: number): number {
  for (let i = 0; i < scales.length; i++) if (scales[i] * zoom >= 1) return i;
  return scales.length - 1;
}

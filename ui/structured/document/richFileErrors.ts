// The extractor's failures: a code the folder comparison and the file input act on, and the
// message the user reads.
export type RichFileErrorCode = 'PDF_PASSWORD_REQUIRED' | 'PDF_DECODE_FAILED' | 'PDF_PAGE_DECODE_FAILED' | 'PDF_TEXT_LAYER_MISSING' | 'UNSUPPORTED' | 'WORD_DECODE_FAILED' | 'SPREADSHEET_FAILED';

export class RichFileParseError extends Error {
  override name = 'RichFileParseError';
  constructor(
    readonly code: RichFileErrorCode,
    message: string,
  ) {
    super(message);
  }
}

/** Fraction done (0 to 1) and the text the file input shows while it loads. */
export type ExtractProgress = (fraction: number, message: string) => void;

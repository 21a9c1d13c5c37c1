// Error values of the precision engine. Each carries the fields that the worker turns into its error envelope.

export class TextMatcherResourceLimitError extends Error {
  readonly code = 'TEXT_MATCHER_RESOURCE_LIMIT';
  readonly category = 'resourceLimit';
  readonly retryable = false;
  constructor(
    readonly limit: string,
    readonly actual: number,
    readonly maximum: number,
  ) {
    super(`text matcher ${limit} limit exceeded: ${actual} > ${maximum}`);
    this.name = 'TextMatcherResourceLimitError';
  }
}

export class TextTokenizationLimitError extends Error {
  readonly code = 'TEXT_TOKENIZATION_LIMIT_EXCEEDED';
  readonly category = 'resourceLimit';
  readonly retryable = false;
  constructor(
    readonly limit: 'inputCodeUnits' | 'lexicalTokens' | 'graphemeTokens',
    readonly actual: number,
    readonly maximum: number,
  ) {
    super(`text tokenization ${limit} limit exceeded: ${actual} > ${maximum}`);
    this.name = 'TextTokenizationLimitError';
  }
}

export class TextProjectionLimitError extends Error {
  readonly category = 'resourceLimit';
  constructor(
    readonly limit: string,
    readonly actual: number,
    readonly maximum: number,
  ) {
    super(`text projection ${limit} limit exceeded: ${actual} > ${maximum}`);
    this.name = 'TextProjectionLimitError';
  }
}

export class TextIgnorePatternError extends Error {
  constructor(readonly patternId: string) {
    super(`ignore pattern cannot be compiled: ${patternId}`);
    this.name = 'TextIgnorePatternError';
  }
}

export class TextNormalizationRuleError extends Error {
  constructor(
    readonly ruleId: string,
    readonly reason: string,
  ) {
    super(`normalization rule ${ruleId} cannot be applied: ${reason}`);
    this.name = 'TextNormalizationRuleError';
  }
}

export class CanonicalJsonError extends Error {
  constructor(
    readonly path: string,
    readonly reason: string,
  ) {
    super(`canonical JSON error at ${path}: ${reason}`);
    this.name = 'CanonicalJsonError';
  }
}

export class TextPrecisionStrategyUnavailableError extends Error {
  constructor(readonly strategy: string) {
    super(`text precision strategy is not registered: ${strategy}`);
    this.name = 'TextPrecisionStrategyUnavailableError';
  }
}

export class InvalidTextPrecisionStrategyResultError extends Error {
  constructor(
    readonly strategy: string,
    options?: { cause?: unknown },
  ) {
    super(`text precision strategy returned an invalid result: ${strategy}`, options);
    this.name = 'InvalidTextPrecisionStrategyResultError';
  }
}

/** A precision the strategy does not serve. */
export function unsupportedPrecisionError(strategy: string, precision: string): Error {
  return new Error(`${strategy} matcher cannot serve ${precision} precision`);
}

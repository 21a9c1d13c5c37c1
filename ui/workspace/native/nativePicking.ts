// Entry points for the intake slots: pick a large-text file through the native
// dialog, and release a source the workspace no longer references.
import { DesktopUnavailableError } from '../../app/bridge';
import { getNativeEngine, type NativeEngine, type NativeSide, type NativeSourceMeta } from './nativeEngine';
import { NATIVE_PICK_FAILED, NATIVE_PICKING_BUSY, nativeErrorMessage } from './nativeTexts';

export type { NativeSourceMeta } from './nativeEngine';

/** The native dialog for one side; null when cancelled or outside the desktop. */
export async function pickNativeSource(side: NativeSide, engine: NativeEngine = getNativeEngine()): Promise<NativeSourceMeta | null> {
  try {
    return await engine.pickSource(side);
  } catch (failure) {
    if (failure instanceof DesktopUnavailableError) return null;
    throw failure;
  }
}

export async function releaseNativeSource(sourceId: string, engine: NativeEngine = getNativeEngine()): Promise<void> {
  try {
    await engine.releaseSource(sourceId);
  } catch (failure) {
    // Outside the desktop nothing was ever registered.
    if (failure instanceof DesktopUnavailableError) return;
    throw failure;
  }
}

/** What the picking flow needs of one intake slot. */
export interface NativePickSlot {
  /** Busy text of the slot's status line; null clears it. */
  setBusyText(text: string | null): void;
  /** Still the slot's latest pick (a newer pick, a clear or a closed tab supersedes it). */
  isCurrent(): boolean;
  /** Offers the picked source; false when the slot refuses it. */
  accept(source: NativeSourceMeta): boolean | Promise<boolean>;
  /** The error notice of a failed pick. */
  notifyFailure(title: string, message: string): void;
}

export type NativePickOutcome = 'accepted' | 'cancelled' | 'refused' | 'failed';

/** One press of a slot's large-text button. A source the slot does not take is released at once. */
export async function pickIntoSlot(side: NativeSide, slot: NativePickSlot, engine: NativeEngine = getNativeEngine()): Promise<NativePickOutcome> {
  slot.setBusyText(NATIVE_PICKING_BUSY);
  try {
    const source = await pickNativeSource(side, engine);
    if (source === null) return 'cancelled';
    let accepted: boolean;
    try {
      accepted = slot.isCurrent() && (await slot.accept(source));
    } catch (failure) {
      await releaseQuietly(source.sourceId, engine);
      throw failure;
    }
    if (!accepted) {
      await releaseQuietly(source.sourceId, engine);
      return 'refused';
    }
    return 'accepted';
  } catch (failure) {
    slot.notifyFailure(NATIVE_PICK_FAILED, nativeErrorMessage(failure));
    return 'failed';
  } finally {
    slot.setBusyText(null);
  }
}

async function releaseQuietly(sourceId: string, engine: NativeEngine): Promise<void> {
  try {
    await releaseNativeSource(sourceId, engine);
  } catch {
    // The refusal or the original failure is what the user needs to hear about.
  }
}

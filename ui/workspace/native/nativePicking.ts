// Entry points for the intake slots: pick a large-text file through the native
// dialog, and release a source the workspace no longer references.
import { DesktopUnavailableError } from '../../platform/bridge';
import { getNativeEngine, type NativeEngine, type NativeSide, type NativeSourceMeta } from './nativeEngine';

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

// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { Toaster } from './Toaster';
import { createToastStore, type ToastStore } from './toastStore';

let store: ToastStore;
beforeEach(() => {
  vi.useFakeTimers();
  store = createToastStore();
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe('Toaster', () => {
  it('announces errors as alerts and other notices as status', () => {
    render(<Toaster store={store} />);
    act(() => {
      store.show({ kind: 'error', title: 'a.txt を読み込めませんでした', description: '権限がありません' });
      store.show({ kind: 'success', title: 'b.txt を読み込みました' });
    });
    expect(screen.getByRole('alert').textContent).toContain('権限がありません');
    expect(screen.getByRole('status').textContent).toContain('b.txt を読み込みました');
    expect(screen.getByRole('region', { name: '通知' }).getAttribute('aria-live')).toBe('polite');
  });

  it('runs the action once and closes the notice; the close button closes too', () => {
    const onClick = vi.fn();
    render(<Toaster store={store} />);
    act(() => {
      store.show({ kind: 'success', title: '比較をクリアしました', action: { label: '元に戻す', onClick } });
      store.show({ kind: 'warning', title: 'w' });
    });
    fireEvent.click(screen.getByRole('button', { name: '元に戻す' }));
    expect(onClick).toHaveBeenCalledTimes(1);
    expect(screen.queryByText('比較をクリアしました')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: '閉じる' }));
    expect(store.getToasts()).toEqual([]);
  });

  it('waits while the pointer is over a notice, also after that notice is closed', () => {
    render(<Toaster store={store} />);
    act(() => {
      store.show({ kind: 'success', title: 'a' });
      store.show({ kind: 'success', title: 'b' });
    });
    fireEvent.pointerEnter(screen.getByText('a').closest('li')!);
    act(() => vi.advanceTimersByTime(10_000));
    expect(store.getToasts()).toHaveLength(2);
    // closing the hovered notice gives no pointer leave; the other one must not wait forever
    fireEvent.click(screen.getAllByRole('button', { name: '閉じる' })[0]);
    act(() => vi.advanceTimersByTime(5_000));
    expect(store.getToasts()).toEqual([]);
  });
});

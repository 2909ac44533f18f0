// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import type { Session } from '../../conversation/types';
import { SessionSidebar } from './SessionSidebar';

afterEach(cleanup);

const sessions = (count: number): Session[] =>
  Array.from({ length: count }, (_, index) => ({
    id: `s${index}`,
    title: `会话 ${index}`,
    chatLane: 'main',
    createdAt: 0,
    updatedAt: new Date(2024, 2, 1, 0, index % 60).getTime(),
  }));

describe('SessionSidebar', () => {
  it('selects on click, and deletes from the trash icon without selecting', () => {
    const onSelect = vi.fn();
    const onDelete = vi.fn();
    const onCreate = vi.fn();
    render(
      <SessionSidebar
        sessions={sessions(3)}
        currentSessionId="s1"
        onCreate={onCreate}
        onSelect={onSelect}
        onDelete={onDelete}
      />,
    );
    fireEvent.click(screen.getByText('会话 2'));
    expect(onSelect).toHaveBeenCalledWith('s2');
    const row = screen.getByText('会话 0').closest('[data-session-id]') as HTMLElement;
    fireEvent.click(row.querySelector('button[aria-label="删除会话"]') as HTMLElement);
    expect(onDelete).toHaveBeenCalledWith('s0');
    expect(onSelect).toHaveBeenCalledTimes(1);
    fireEvent.click(screen.getByText('新建会话'));
    expect(onCreate).toHaveBeenCalledTimes(1);
    expect(screen.getByText('03/01 00:01')).toBeTruthy();
  });

  it('builds only the rows in sight of a long list', () => {
    render(
      <SessionSidebar
        sessions={sessions(2000)}
        currentSessionId={null}
        onCreate={vi.fn()}
        onSelect={vi.fn()}
        onDelete={vi.fn()}
      />,
    );
    const rows = document.querySelectorAll('[data-session-id]');
    expect(rows.length).toBeGreaterThan(5);
    expect(rows.length).toBeLessThan(40);
  });
});

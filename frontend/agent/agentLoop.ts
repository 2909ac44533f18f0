// The single-task agent that answers a chat message with tools. The chat calls it in
// agent mode; until the tools and their loop are in place it declines every task.

import type { Message } from '../conversation/types';
import type { Settings } from '../data/types';
import type { AgentLog, ConfirmationRequest } from './types';

export interface AgentTaskOptions {
  /** The user's task, already trimmed. */
  input: string;
  /** Chat messages given as context, oldest first. */
  history: Message[];
  settings: Settings;
  /** The session's provider; none means the default provider. */
  providerId?: string;
  /** Aborts every model request of the run. */
  signal: AbortSignal;
  /** Receives each log entry as it happens. */
  onLog: (entry: AgentLog) => void;
  /** Asks the user; true means yes. */
  onConfirmation: (request: ConfirmationRequest) => Promise<boolean>;
}

export const AGENT_UNAVAILABLE_TEXT = '智能体模式尚未启用，请关闭智能体模式后重试。';

/** Runs one task and returns the final answer text. */
export function runAgentTask(options: AgentTaskOptions): Promise<string> {
  void options;
  return Promise.reject(new Error(AGENT_UNAVAILABLE_TEXT));
}

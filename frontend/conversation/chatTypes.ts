// Records of the chat-completions protocol as the front end exchanges them.

/** A tool call exactly as the service returned it; sent back unchanged in the assistant turn. */
export interface ReturnedToolCall {
  id: string;
  type: string;
  function: { name: string; arguments: string };
}

/** One message of a chat-completions request body. */
export interface ChatRequestMessage {
  role: 'system' | 'user' | 'assistant' | 'tool';
  content: string;
  tool_calls?: ReturnedToolCall[];
  tool_call_id?: string;
}

/** A tool's arguments: the model's JSON object (or array); an empty object for anything else. */
export type ToolArguments = Record<string, unknown> | unknown[];

export interface ToolCall {
  id: string;
  name: string;
  arguments: ToolArguments;
}

export interface ChatCompletionResult {
  content: string;
  assistantMessage: ChatRequestMessage;
  toolCalls: ToolCall[];
}

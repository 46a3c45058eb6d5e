-- vault and hidden encrypted payload
-- Hidden memos were kept in plain text until now and no vault password exists yet to
-- seal them, so they are dropped; their links, tags and embeddings go by cascade.
DELETE FROM `node` WHERE `hidden` = 1;
--> statement-breakpoint
ALTER TABLE `node` ADD `encrypted_payload` text;
--> statement-breakpoint
CREATE TABLE `vault` (
	`id` integer PRIMARY KEY NOT NULL CHECK (`id` = 1),
	`kdf_salt` text NOT NULL,
	`kdf_params` text NOT NULL,
	`wrapped_mek` text NOT NULL,
	`created_at` integer DEFAULT (unixepoch()) NOT NULL,
	`updated_at` integer DEFAULT (unixepoch()) NOT NULL
);
